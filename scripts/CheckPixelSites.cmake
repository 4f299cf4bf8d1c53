# Fails when a pixel buffer comes into being in src/ where the allow-list does not say why.
# The pixels of a document's pictures, drawings and printed pages are made through its
# account (PictureBudget, PrintPictures, Graphic, ImageList); every other place that makes
# pixels is named in scripts/pixel-sites.txt with its file, its function and the reason
# (a fixed picture of the interface, a window's own surface, a buffer the account hands out).
# Run as: cmake -DROOT=<repository> -P scripts/CheckPixelSites.cmake (CTest runs it as the
# test "pixel-sites").
#
# What counts as making pixels, in code outside comments and strings:
#   an image or pixmap made with a size or read from bytes or a file (QImage / QPixmap
#   constructed with more than one argument, QImageReader, QImage::fromData, loadFromData,
#   QPixmap::fromImage), a scaled, transformed or format-converted copy (scaled,
#   scaledToWidth, scaledToHeight, transformed, convertToFormat, convertedTo, convertTo), and
#   the project's own pixel surfaces (ImageBitmap32 made or given a size).
# A site is named by the function it stands in: the nearest definition above it that starts
# at the left edge (or, in a class body, one indent in).
cmake_minimum_required(VERSION 3.16)
if(NOT ROOT)
  get_filename_component(ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()
set(ALLOW "${ROOT}/scripts/pixel-sites.txt")

set(CALLS "\\.(scaled|scaledToWidth|scaledToHeight|transformed|convertToFormat|convertedTo|convertTo|loadFromData)\\(")
set(READS "(QImageReader|QImage::fromData|QPixmap::fromImage|QPixmap::fromData)")
set(OWN "(^|[^~A-Za-z0-9_:])ImageBitmap32(>|[ \t]+[A-Za-z_][A-Za-z0-9_]*)?[ \t]*[({][^)}]|[.>]setSize\\([^()]*,")
# An image or pixmap made with more than one argument: `QImage(a, b)`, `QImage name(a, b)`,
# `make_unique<QImage>(a, b)`, `new QImage(a, b)`.
set(MADE "(^|[^A-Za-z0-9_:])Q(Image|Pixmap)(>|[ \t]+[A-Za-z_][A-Za-z0-9_]*)?[ \t]*[({][^;(){}]*(\\([^()]*\\)[^;(){}]*)*,")
# Parameters rather than arguments (a declaration `QImage f(const QImage& a, int b)`): a type
# and then a name.
set(DECLARATION "(const[ \t]|[A-Za-z0-9_>][ \t]+[&*]?[A-Za-z_]|[A-Za-z0-9_>][&*][ \t]*[A-Za-z_])")

# The allow-list: "file | function | reason" a line; # begins a comment.
set(allowed "")
file(STRINGS "${ALLOW}" allowLines)
foreach(line IN LISTS allowLines)
  if(line MATCHES "^[ \t]*#" OR line MATCHES "^[ \t]*$")
    continue()
  endif()
  string(REPLACE "|" ";" fields "${line}")
  list(LENGTH fields n)
  if(NOT n EQUAL 3)
    message(FATAL_ERROR "${ALLOW}: \"${line}\" is not \"file | function | reason\"")
  endif()
  list(GET fields 0 f)
  list(GET fields 1 fn)
  list(GET fields 2 why)
  string(STRIP "${f}" f)
  string(STRIP "${fn}" fn)
  string(STRIP "${why}" why)
  if(why STREQUAL "")
    message(FATAL_ERROR "${ALLOW}: ${f} ${fn} gives no reason")
  endif()
  list(APPEND allowed "${f}@${fn}")
endforeach()

file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/src/*.h" "${ROOT}/src/*.cpp")
list(SORT files)
set(found "")
set(bad 0)
foreach(f IN LISTS files)
  file(READ "${ROOT}/${f}" text)
  if(NOT text MATCHES "QImage|QPixmap|ImageBitmap32|scaled|convert|transformed|loadFromData")
    continue()
  endif()
  # One list element a line: the characters a list would split or group on are set aside.
  string(REPLACE "\\" "/" text "${text}")
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "<" text "${text}")
  string(REPLACE "]" ">" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(function "")
  set(number 0)
  set(inComment FALSE)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    # Comments and strings hold no calls.
    if(inComment)
      if(line MATCHES "\\*/")
        string(REGEX REPLACE "^.*\\*/" "" line "${line}")
        set(inComment FALSE)
      else()
        continue()
      endif()
    endif()
    string(REGEX REPLACE "/\\*.*\\*/" "" line "${line}")
    if(line MATCHES "/\\*")
      string(REGEX REPLACE "/\\*.*$" "" line "${line}")
      set(inComment TRUE)
    endif()
    string(REGEX REPLACE "\"([^\"/]|/.)*\"" "\"\"" line "${line}")
    string(REGEX REPLACE "//.*$" "" line "${line}")
    if(line MATCHES "^[ \t]*#")
      continue()
    endif()
    # A definition: at the left edge or one indent in, a name and its opening parenthesis,
    # not a statement.
    if(line MATCHES "^(    )?[A-Za-z_~][^=(]*[ \t*&:]([A-Za-z_~][A-Za-z0-9_:~]*(operator[^(]*)?)[ \t]*\\("
       AND NOT line MATCHES "^[ \t]*(return|if|for|while|switch|case|else|do|using|typedef|namespace|class|struct|enum|friend|static_assert|Q_[A-Z_]+)[ \t(]"
       AND NOT line MATCHES "^[^(]*="
       AND NOT line MATCHES "^    .*[,;][ \t]*$")
      string(REGEX REPLACE "^(    )?[A-Za-z_~][^=(]*[ \t*&:]([A-Za-z_~][A-Za-z0-9_:~]*(operator[^(]*)?)[ \t]*\\(.*$" "\\2" function "${line}")
    elseif(line MATCHES "^(struct|class)[ \t]+[A-Za-z_][A-Za-z0-9_]*")
      # A class at the left edge: its members stand in it.
      string(REGEX REPLACE "^(struct|class)[ \t]+([A-Za-z_][A-Za-z0-9_]*).*$" "\\2" function "${line}")
    elseif(line MATCHES "^([A-Za-z_~][A-Za-z0-9_:~]*)[ \t]*\\(")
      # A constructor or destructor defined at the left edge (Class::Class(...)).
      string(REGEX REPLACE "^([A-Za-z_~][A-Za-z0-9_:~]*)[ \t]*\\(.*$" "\\1" function "${line}")
    endif()
    set(hit FALSE)
    if(line MATCHES "${CALLS}" OR line MATCHES "${READS}")
      set(hit TRUE)
    else()
      foreach(pattern IN ITEMS "${MADE}" "${OWN}")
        if(line MATCHES "${pattern}")
          string(REGEX MATCH "${pattern}" made "${line}")
          string(FIND "${line}" "${made}" at)
          string(SUBSTRING "${line}" ${at} -1 made)
          string(REGEX REPLACE "^[^({]*[({]" "" arguments "${made}")
          if(NOT arguments MATCHES "${DECLARATION}")
            set(hit TRUE)
          endif()
        endif()
      endforeach()
    endif()
    if(hit)
      if(NOT "${f}@${function}" IN_LIST allowed)
        message("${f}:${number}: pixels made in ${function} (not in scripts/pixel-sites.txt): ${line}")
        math(EXPR bad "${bad} + 1")
      endif()
      list(APPEND found "${f}@${function}")
    endif()
  endforeach()
endforeach()
# An entry that names no site any more is stale: the list says only what is true.
foreach(entry IN LISTS allowed)
  if(NOT entry IN_LIST found)
    string(REPLACE "@" " | " shown "${entry}")
    message("scripts/pixel-sites.txt: \"${shown}\" names no site that makes pixels")
    math(EXPR bad "${bad} + 1")
  endif()
endforeach()
if(bad GREATER 0)
  message(FATAL_ERROR "${bad} place(s) make pixels outside the account and its allow-list")
endif()
