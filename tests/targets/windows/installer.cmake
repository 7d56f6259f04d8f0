# The Windows installer's whole cycle under Wine (installer.sh): made with
# CPack (NSIS), installed over an earlier version, run, uninstalled. It
# compares the installed files with the zip that package_zip unpacks.
add_test(NAME package_installer
  COMMAND ${KELVO_WITH_XVFB} ${CMAKE_CURRENT_LIST_DIR}/installer.sh ${CMAKE_BINARY_DIR}
          "${KELVO_TEST_PACKAGE_DIR}" ${KELVO_E2E_PROBE} ${PROJECT_VERSION})
set_tests_properties(package_installer PROPERTIES LABELS package TIMEOUT 300
  FIXTURES_REQUIRED kelvo_package ENVIRONMENT "${KELVO_TEST_ENVIRONMENT}")
