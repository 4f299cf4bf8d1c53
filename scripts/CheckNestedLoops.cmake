# Fails when code in src/ or apps/ runs an event loop of its own (a dialog's or box's exec(),
# a QEventLoop, processEvents) outside the places that count such loops as waits of the
# control: the user-interface service (every modal box, dialog, file question and pause goes
# through it, inside a NestedLoop) and the network wait. A loop run anywhere else would let a
# host call free or replace what its caller works on. Run as:
# cmake -DROOT=<repository> -P scripts/CheckNestedLoops.cmake (CTest runs it as "nested-loops").
if(NOT ROOT)
  get_filename_component(ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()
set(ALLOWED
  src/platform/ui/UiService.cpp
  src/platform/ui/QtUiService.cpp
  src/platform/ui/ScriptedUiService.cpp
  src/platform/net/EventWait.cpp
  src/platform/net/EventWait.h
  # the application's own event loop, not a nested one
  apps/player/main.cpp)
file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/src/*.h" "${ROOT}/src/*.cpp" "${ROOT}/apps/*.h" "${ROOT}/apps/*.cpp")
set(bad 0)
foreach(f IN LISTS files)
  list(FIND ALLOWED "${f}" allowed)
  if(NOT allowed EQUAL -1)
    continue()
  endif()
  file(STRINGS "${ROOT}/${f}" lines REGEX "(\\.|->)exec\\(|QEventLoop|processEvents\\(")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*//")
      continue()
    endif()
    string(STRIP "${line}" shown)
    message("${f}: runs an event loop of its own: ${shown}")
    math(EXPR bad "${bad} + 1")
  endforeach()
endforeach()
if(bad GREATER 0)
  message(FATAL_ERROR "${bad} event loop(s) run outside the user-interface service (platform/ui/UiService.h) "
                      "and the network wait: run them through the service so that they count as waits")
endif()
