# Runs while installing (and so while cpack stages the package): builds the britain data
# folder with the built tourtool, renders the PNG icons from the SVG one, and writes the
# compressed manual pages, changelog and copyright file. Modes are set here because the
# files are made, not copied.
set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(share "${prefix}/share")

function(set_modes path)
  if(IS_DIRECTORY "${path}")
    file(CHMOD_RECURSE "${path}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
         DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                               WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endfunction()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}")
  endif()
endfunction()

# gzip -9n: no name or time stamp, so the same page gives the same bytes.
function(gzip_to source target)
  get_filename_component(folder "${target}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  run(sh -c "gzip -9n -c \"$0\" > \"$1\"" "${source}" "${target}")
  set_modes("${target}")
endfunction()

message(STATUS "Building the britain data folder in ${share}/tourview")
run("${TOURTOOL}" build-data "${SOURCE_DIR}/data-src/britain" "${share}/tourview"
    --cache "${DATA_CACHE}")
set_modes("${share}/tourview")

# Setup's icon, its word made smaller and held to the icon's width: in a wide sans-serif
# (DejaVu, the usual one on Debian) it would run past both edges.
set(icons "${share}/icons/hicolor")
file(READ "${SOURCE_DIR}/src/setup/tourview.svg" svg)
string(REPLACE "font-size=\"13\"" "font-size=\"10\"" svg "${svg}")
string(REPLACE "text-anchor=\"middle\"" "text-anchor=\"middle\" textLength=\"54\" lengthAdjust=\"spacingAndGlyphs\""
       svg "${svg}")
file(MAKE_DIRECTORY "${icons}/scalable/apps")
file(WRITE "${icons}/scalable/apps/${APP_ID}.svg" "${svg}")
set_modes("${icons}/scalable/apps/${APP_ID}.svg")
foreach(size 48 128 256)
  set(folder "${icons}/${size}x${size}/apps")
  file(MAKE_DIRECTORY "${folder}")
  run(rsvg-convert -w ${size} -h ${size} -o "${folder}/${APP_ID}.png"
      "${icons}/scalable/apps/${APP_ID}.svg")
  set_modes("${folder}/${APP_ID}.png")
endforeach()

foreach(page tourview tourtool)
  gzip_to("${PACKAGING_DIR}/${page}.1" "${share}/man/man1/${page}.1.gz")
endforeach()

set(doc "${share}/doc/tourview")
gzip_to("${GENERATED_DIR}/changelog" "${doc}/changelog.gz")
# The licence is the one Setup shows, indented as a copyright file's licence text.
file(READ "${PACKAGING_DIR}/copyright.in" copyright)
file(STRINGS "${SOURCE_DIR}/data-src/texts/licence.txt" lines)
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    string(APPEND copyright " .\n")
  else()
    string(APPEND copyright " ${line}\n")
  endif()
endforeach()
file(WRITE "${doc}/copyright" "${copyright}")
set_modes("${doc}/copyright")
