# cmake -DJS=<program>.js -DDATA=<program>.data -P web-package-uuid.cmake
# (a POST_BUILD step of web.cmake's kelvo_target_program): emscripten's file
# packager writes a random "package_uuid" into the loader at every link, so
# no two builds of one source would match. It becomes a UUID made of the
# .data's SHA-256, which changes exactly when the data does.
file(SHA256 ${DATA} sum)
string(SUBSTRING ${sum} 0 8 a)
string(SUBSTRING ${sum} 8 4 b)
string(SUBSTRING ${sum} 12 4 c)
string(SUBSTRING ${sum} 16 4 d)
string(SUBSTRING ${sum} 20 12 e)
file(READ ${JS} loader)
string(REGEX MATCHALL "\"package_uuid\":\"[0-9a-f-]+\"" found "${loader}")
list(LENGTH found count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "web-package-uuid: ${count} package_uuid entries in ${JS}, expected one")
endif()
string(REGEX REPLACE "\"package_uuid\":\"[0-9a-f-]+\"" "\"package_uuid\":\"${a}-${b}-${c}-${d}-${e}\""
  fixed "${loader}")
if(NOT fixed STREQUAL loader)
  file(WRITE ${JS} "${fixed}")
endif()
