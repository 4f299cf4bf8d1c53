# Fails when a pixel buffer comes into being in src/ where the allow-list does not say why.
# The pixels of a document's pictures, drawings and printed pages are made through its
# account (PictureBudget, PrintPictures, Graphic, ImageList); every other place that makes
# pixels is named in scripts/pixel-sites.txt with its file, its function and the reason
# (a fixed picture of the interface, a window's own surface, a buffer the account hands out).
# Run as: cmake -DROOT=<repository> -P scripts/CheckPixelSites.cmake (CTest runs it as the
# test "pixel-sites").
#
# What counts as making pixels, in code outside comments and strings (a statement whose
# parentheses are still open at the end of a line is read on with the lines that follow):
#   an image, pixmap or bitmap made with a size or read from bytes or a file (QImage, QPixmap
#   or QBitmap constructed with arguments, but for a copy of another image: one argument named
#   as an image, ...image, ...img, ...picture, ...pixmap, ...form, made or decoded,
#   shares its pixels;
#   QImageReader, QImage::fromData, loadFromData (an image's: a pointer's is a Graphic's, which
#   reads through the account), load, QPixmap::fromImage, QBitmap::from...),
#   a scaled, transformed, cut, mirrored or format-converted copy (scaled, scaledToWidth,
#   scaledToHeight, transformed, copy, mirrored, rgbSwapped, convertToFormat, convertedTo,
#   convertTo), a mask (createMaskFromColor, createAlphaMask, createHeuristicMask), a picture
#   of a widget or an icon (grab, grabWindow, pixmap with a size), a write that detaches an
#   image shared with others into a copy of its own (scanLine, bits, setPixel,
#   setPixelColor, setColorTable, setColorCount, invertPixels, setAlphaChannel), and the
#   project's own pixel surfaces (ImageBitmap32 made or given a size).
# A site is named by the function it stands in: the nearest definition above it that starts
# at the left edge (or, in a class body, one indent in).
#
# Run with -DCASES=<file> it reads the spellings of that file instead (scripts/
# pixel-site-spellings.txt, the test "pixel-site-spellings"): "catch | code" is a spelling the
# scan must take for a site, "pass | code" one it must not; "\n" in the code breaks a line.
cmake_minimum_required(VERSION 3.16)
if(NOT ROOT)
  get_filename_component(ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()
set(ALLOW "${ROOT}/scripts/pixel-sites.txt")

set(CALLS "\\.loadFromData\\(|(\\.|->)(scaled|scaledToWidth|scaledToHeight|transformed|copy|mirrored|rgbSwapped|convertToFormat|convertedTo|convertTo|createMaskFromColor|createAlphaMask|createHeuristicMask|grab|grabWindow|scanLine|bits|setPixel|setPixelColor|setColorTable|setColorCount|invertPixels|setAlphaChannel)\\(")
# Calls that make pixels only with an argument: an icon's picture at a size, a file or bytes
# read (an atomic's load names a memory order).
set(CALLS_WITH_ARGUMENT "(\\.|->)(pixmap|load)\\([ \t]*[^ \t)s]|(\\.|->)(pixmap|load)\\([ \t]*s[^t]")
set(READS "(QImageReader|QImage::fromData|QPixmap::fromImage|QPixmap::fromData|QBitmap::from[A-Za-z]+|createMaskFromColor|createAlphaMask|createHeuristicMask)")
set(OWN "(^|[^~A-Za-z0-9_:])ImageBitmap32(>|[ \t]+[A-Za-z_][A-Za-z0-9_]*)?[ \t]*[({][^)}]|[.>]setSize\\([^()]*,")
# An image, pixmap or bitmap made with arguments: `QImage(a, b)`, `QPixmap name(size)`,
# `make_unique<QImage>(a, b)`, `new QBitmap(a)`, `QImage name{a, b}`.
set(MADE "(^|[^A-Za-z0-9_:])Q(Image|Pixmap|Bitmap)(>|[ \t]+[A-Za-z_][A-Za-z0-9_]*)?[ \t]*[({][ \t]*[^ \t)}]")
# Parameters rather than arguments (a declaration `QImage f(const QImage& a, int b)`): a type
# and then a name.
set(DECLARATION "(const[ \t]|[A-Za-z0-9_>][ \t]+[&*]?[A-Za-z_]|[A-Za-z0-9_>][&*][ \t]*[A-Za-z_])")
# A copy of another image or pixmap, which shares its pixels: one argument named as an image.
set(COPY "^[ \t]*(std::move\\()?[A-Za-z0-9_.>-]*([Ii]mage|[Ii]mg|[Pp]icture|[Pp]ixmap|[Ff]orm|made|decoded)\\)?[ \t]*[)}]")

# Whether `line` makes pixels (into `out`).
function(makes_pixels line out)
  set(hit FALSE)
  if(line MATCHES "${CALLS}" OR line MATCHES "${CALLS_WITH_ARGUMENT}" OR line MATCHES "${READS}")
    set(hit TRUE)
  else()
    foreach(pattern IN ITEMS "${MADE}" "${OWN}")
      if(line MATCHES "${pattern}")
        string(REGEX MATCH "${pattern}" made "${line}")
        string(FIND "${line}" "${made}" at)
        string(SUBSTRING "${line}" ${at} -1 made)
        # (REGEX REPLACE would take every "^" match, past the first parenthesis too.)
        string(REGEX MATCH "^[^({]*[({]" opening "${made}")
        string(LENGTH "${opening}" n)
        string(SUBSTRING "${made}" ${n} -1 arguments)
        if(NOT arguments MATCHES "${DECLARATION}"
           AND NOT (pattern STREQUAL "${MADE}" AND made MATCHES "^[^A-Za-z]*Q(Image|Pixmap)" AND arguments MATCHES "${COPY}"))
          set(hit TRUE)
        endif()
      endif()
    endforeach()
  endif()
  set(${out} ${hit} PARENT_SCOPE)
endfunction()

# The text of a source file as one list element a line: the characters a list would split or
# group on are set aside.
function(as_lines text out)
  string(REPLACE "\\" "/" text "${text}")
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "<" text "${text}")
  string(REPLACE "]" ">" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# Scans the lines of one file: `sites` gets "number@function@code" for each site found.
function(scan_lines lines sites)
  set(result "")
  set(function "")
  set(number 0)
  set(inComment FALSE)
  set(statement "")
  set(statementLine 0)
  set(joined 0)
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
    if(statement STREQUAL "")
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
      set(statementLine ${number})
      set(statementFunction "${function}")
      set(statement "${line}")
    else()
      string(STRIP "${line}" line)
      set(statement "${statement} ${line}")
    endif()
    # A statement whose parentheses are still open goes on on the next line (a few lines at
    # most: a definition's parameters over many lines is no statement).
    string(REGEX MATCHALL "\\(" opens "${statement}")
    string(REGEX MATCHALL "\\)" closes "${statement}")
    list(LENGTH opens o)
    list(LENGTH closes c)
    math(EXPR joined "${joined} + 1")
    if(o GREATER c AND joined LESS 8 AND NOT statement MATCHES "[{]")
      continue()
    endif()
    makes_pixels("${statement}" hit)
    if(hit)
      string(REPLACE "@" " " shown "${statement}")
      list(APPEND result "${statementLine}@${statementFunction}@${shown}")
    endif()
    set(statement "")
    set(joined 0)
  endforeach()
  set(${sites} "${result}" PARENT_SCOPE)
endfunction()

if(CASES)
  # The table of spellings: each must be taken for a site, or not, as it says.
  file(STRINGS "${CASES}" caseLines)
  set(bad 0)
  set(count 0)
  foreach(entry IN LISTS caseLines)
    if(entry MATCHES "^[ \t]*#" OR entry MATCHES "^[ \t]*$")
      continue()
    endif()
    if(NOT entry MATCHES "^(catch|pass)[ \t]*[|][ \t]*(.*)$")
      message(FATAL_ERROR "${CASES}: \"${entry}\" is not \"catch | code\" or \"pass | code\"")
    endif()
    set(expected "${CMAKE_MATCH_1}")
    set(code "${CMAKE_MATCH_2}")
    string(REPLACE "\\n" "\n" text "void f()\n{\n    ${code}\n}\n")
    as_lines("${text}" lines)
    scan_lines("${lines}" sites)
    list(LENGTH sites n)
    math(EXPR count "${count} + 1")
    if(expected STREQUAL "catch" AND n EQUAL 0)
      message("not taken for a site: ${code}")
      math(EXPR bad "${bad} + 1")
    elseif(expected STREQUAL "pass" AND NOT n EQUAL 0)
      message("taken for a site: ${code}")
      math(EXPR bad "${bad} + 1")
    endif()
  endforeach()
  if(bad GREATER 0)
    message(FATAL_ERROR "${bad} of ${count} spellings read wrongly")
  endif()
  return()
endif()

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
  if(NOT text MATCHES "QImage|QPixmap|QBitmap|ImageBitmap32|scaled|convert|transformed|load|copy|mirrored|rgbSwapped|Mask|grab|pixmap|scanLine|bits|setPixel|setColor|invertPixels|setAlphaChannel")
    continue()
  endif()
  as_lines("${text}" lines)
  scan_lines("${lines}" sites)
  foreach(site IN LISTS sites)
    string(REGEX REPLACE "^([0-9]+)@([^@]*)@(.*)$" "\\1" number "${site}")
    string(REGEX REPLACE "^([0-9]+)@([^@]*)@(.*)$" "\\2" function "${site}")
    string(REGEX REPLACE "^([0-9]+)@([^@]*)@(.*)$" "\\3" line "${site}")
    if(NOT "${f}@${function}" IN_LIST allowed)
      message("${f}:${number}: pixels made in ${function} (not in scripts/pixel-sites.txt): ${line}")
      math(EXPR bad "${bad} + 1")
    endif()
    list(APPEND found "${f}@${function}")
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
