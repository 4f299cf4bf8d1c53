# Fails when code in src/ or apps/ runs an event loop of its own (a dialog's, box's or menu's
# exec, a static dialog function, a QEventLoop, a progress dialog, processEvents or
# sendPostedEvents, a test wait) outside the places that count such loops as waits of the
# control: the user-interface service (every modal box, dialog, file question and pause goes
# through it, inside a NestedLoop) and the network wait. A loop run anywhere else would let a
# host call free or replace what its caller works on. Run as:
#   cmake -DROOT=<repository> -P scripts/CheckNestedLoops.cmake       (CTest: "nested-loops")
#   cmake -DSPELLINGS=ON -P scripts/CheckNestedLoops.cmake            (CTest: "nested-loops-spellings")
# The second runs the scan on the table of spellings below: each line of RUNS_A_LOOP must be
# caught, and none of RUNS_NO_LOOP.
#
# A line may run such a loop on purpose when it says why on the line itself, after
# "nested-loop-allowed:" in a comment (the host's own console, not the control's work).
if(NOT ROOT)
  get_filename_component(ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

# What runs events inside its caller. Spaces may stand between a name and its parenthesis,
# and between an object and its call.
set(LOOP_PATTERNS
  "(^|[^A-Za-z0-9_])exec[ \t]*\\("
  "QEventLoop"
  "processEvents[ \t]*\\("
  "sendPostedEvents[ \t]*\\("
  "QMessageBox[ \t]*::[ \t]*(information|warning|critical|question|about|aboutQt)[ \t]*\\("
  "Q(File|Input|Color|Font)Dialog[ \t]*::[ \t]*get[A-Za-z]*[ \t]*\\("
  "QProgressDialog"
  "(qWait|qWaitFor|waitForSignal)[ \t]*\\("
  "QTestEventLoop"
  "runModal|exec_[ \t]*\\(")

# The line runs a loop of its own: sets `out` to TRUE.
function(runs_a_loop line out)
  set(${out} FALSE PARENT_SCOPE)
  if(line MATCHES "^[ \t]*(//|\\*|/\\*)")
    return()
  endif()
  if(line MATCHES "nested-loop-allowed:")
    return()
  endif()
  # What stands after a line comment is not code.
  string(REGEX REPLACE "//.*$" "" code "${line}")
  foreach(pattern IN LISTS LOOP_PATTERNS)
    if(code MATCHES "${pattern}")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

if(SPELLINGS)
  # Spellings that run a loop (each must be caught).
  set(RUNS_A_LOOP
    "    box.exec()"
    "    box.exec ()"
    "    dialog->exec()"
    "    dialog -> exec ()"
    "    menu.exec(QCursor::pos())"
    "    const int r = QDialog::exec()"
    "    exec()"
    "    QEventLoop loop"
    "    QCoreApplication::processEvents()"
    "    qApp->processEvents (QEventLoop::AllEvents)"
    "    QCoreApplication::sendPostedEvents()"
    "    QCoreApplication::sendPostedEvents (nullptr, 0)"
    "    QMessageBox::information(this, title, text)"
    "    QMessageBox::warning (nullptr, t, x)"
    "    QMessageBox::critical(this, t, x)"
    "    if (QMessageBox::question(this, t, x) == QMessageBox::Yes)"
    "    QFileDialog::getOpenFileName(this)"
    "    QFileDialog::getSaveFileName (this, t)"
    "    QInputDialog::getText(this, t, l)"
    "    QColorDialog::getColor(c, this)"
    "    QFontDialog::getFont(&ok, this)"
    "    QProgressDialog progress(text, cancel, 0, n, this)"
    "    progress.setValue(i) QProgressDialog* d = nullptr"
    "    QTest::qWait(50)"
    "    QTest::qWaitFor([&] { return done })"
    "    drag->exec(Qt::CopyAction)")
  # Spellings that do not (none may be caught).
  set(RUNS_NO_LOOP
    "    // box.exec() runs through the service"
    "    * QEventLoop is not used here"
    "    const QString executable = path"
    "    runExecutable(x)"
    "    ui::UiService::current().execDialog(dialog)"
    "    ui::UiService::current().processPendingEvents(this)"
    "    int a = b // not a loop: exec()"
    "    QCoreApplication::sendPostedEvents() // nested-loop-allowed: the host's console")
  set(missed 0)
  foreach(line IN LISTS RUNS_A_LOOP)
    runs_a_loop("${line}" hit)
    if(NOT hit)
      message("not caught: ${line}")
      math(EXPR missed "${missed} + 1")
    endif()
  endforeach()
  foreach(line IN LISTS RUNS_NO_LOOP)
    runs_a_loop("${line}" hit)
    if(hit)
      message("caught though it runs no loop: ${line}")
      math(EXPR missed "${missed} + 1")
    endif()
  endforeach()
  if(missed GREATER 0)
    message(FATAL_ERROR "${missed} spelling(s) of the table were read wrong")
  endif()
  return()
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
  file(STRINGS "${ROOT}/${f}" lines)
  foreach(line IN LISTS lines)
    runs_a_loop("${line}" hit)
    if(hit)
      string(STRIP "${line}" shown)
      message("${f}: runs an event loop of its own: ${shown}")
      math(EXPR bad "${bad} + 1")
    endif()
  endforeach()
endforeach()
if(bad GREATER 0)
  message(FATAL_ERROR "${bad} event loop(s) run outside the user-interface service (platform/ui/UiService.h) "
                      "and the network wait: run them through the service so that they count as waits")
endif()
