# The install layouts of the one program, as install components. Each keeps
# the bundle shape the program relies on: the folder Resources/assets beside
# the folder of the real executable.
#
# bundle (what `cmake --install <dir> --prefix <P>` installs):
#   <P>/bin/kelvo_hex, <P>/Resources/assets/
#
# The target's package comes from the file its settings name
# (KELVO_PACKAGE_CMAKE in cmake/targets/<name>.cmake): the Debian package
# (deb-package.cmake) or one of the target's own.

install(TARGETS kelvo_hex RUNTIME DESTINATION bin COMPONENT bundle)
install(FILES ${KELVO_ASSET_FILES} DESTINATION Resources/assets COMPONENT bundle)
include(${KELVO_PACKAGE_CMAKE})
