# Checks the include rules that keep the source tree layered:
#   - dsp/ includes nothing from processor/, ui/ or update/;
#   - update/ includes nothing from processor/ or ui/;
#   - processor/ includes nothing from ui/ but the editor's header, where the processor creates it;
#   - no unit (a header and its source) includes itself back through others, the processor
#     creating its editor aside.
# Prints one line per broken rule and fails when there is any.
#   cmake -DSOURCE_DIR=<folder holding dsp/, processor/, ui/ and update/> -P cmake/CheckLayout.cmake

cmake_minimum_required(VERSION 3.22)

if(NOT IS_DIRECTORY "${SOURCE_DIR}")
    message(FATAL_ERROR "CheckLayout: SOURCE_DIR '${SOURCE_DIR}' is not a folder")
endif()

set(editor_creation "processor/LumenfoldProcessor.cpp -> ui/LumenfoldEditor.h")

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT files)

set(problems "")
set(units "")
foreach(file IN LISTS files)
    string(REGEX REPLACE "\\.(h|cpp)$" "" unit "${file}")
    list(APPEND units "${unit}")
    get_filename_component(folder "${file}" DIRECTORY)

    file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
        # Includes name a path below the source folder, or one beside the including file.
        if(NOT EXISTS "${SOURCE_DIR}/${included}" AND EXISTS "${SOURCE_DIR}/${folder}/${included}")
            set(included "${folder}/${included}")
        endif()

        if(file MATCHES "^dsp/" AND included MATCHES "^(processor|ui|update)/")
            list(APPEND problems "${file} includes ${included}: dsp/ stays below the plug-in")
        elseif(file MATCHES "^update/" AND included MATCHES "^(processor|ui)/")
            list(APPEND problems "${file} includes ${included}: update/ stays below the processor")
        elseif(file MATCHES "^processor/" AND included MATCHES "^ui/"
               AND NOT "${file} -> ${included}" STREQUAL editor_creation)
            list(APPEND problems "${file} includes ${included}: only the editor's creation reaches into ui/")
        endif()

        string(REGEX REPLACE "\\.(h|cpp)$" "" target "${included}")
        if(EXISTS "${SOURCE_DIR}/${included}" AND NOT target STREQUAL unit
           AND NOT "${file} -> ${included}" STREQUAL editor_creation)
            list(APPEND "uses_${unit}" "${target}")
        endif()
    endforeach()
endforeach()
list(REMOVE_DUPLICATES units)

# Takes away, round by round, every unit that uses no unit still left; what stays is on a cycle or
# leads into one.
set(left ${units})
set(removed TRUE)
while(removed)
    set(removed FALSE)
    set(next "")
    foreach(unit IN LISTS left)
        set(blocked FALSE)
        foreach(used IN LISTS "uses_${unit}")
            if(used IN_LIST left)
                set(blocked TRUE)
                break()
            endif()
        endforeach()
        if(blocked)
            list(APPEND next "${unit}")
        else()
            set(removed TRUE)
        endif()
    endforeach()
    set(left ${next})
endwhile()

foreach(unit IN LISTS left)
    foreach(used IN LISTS "uses_${unit}")
        if(used IN_LIST left AND unit IN_LIST "uses_${used}" AND unit STRLESS used)
            list(APPEND problems "${unit} and ${used} include each other")
        endif()
    endforeach()
endforeach()
if(left)
    string(REPLACE ";" ", " cycle "${left}")
    list(APPEND problems "on or leading into an include cycle: ${cycle}")
endif()

if(problems)
    foreach(problem IN LISTS problems)
        message("layout: ${problem}")
    endforeach()
    list(LENGTH problems count)
    message(FATAL_ERROR "layout: ${count} broken include rule(s)")
endif()
list(LENGTH files count)
message("layout: ${count} files keep the include rules")
