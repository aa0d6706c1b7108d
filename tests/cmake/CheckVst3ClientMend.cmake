# Checks what lumenfold_compile_vst3_client_erasing_one_run_loop (cmake/LumenfoldHelpers.cmake)
# does with a stand-in for the framework's VST3 client, configured and built as a project of its
# own (vst3_client_project) in WORK_DIR. CASE is one of:
#   mended          JUCE 7.0.5 with the line: the compiled copy forgets one view's run loop; when
#                   the framework's client changes after a build, the next build copies it again,
#                   and stops when the change dropped the line
#   known_lacking   JUCE 7.0.5 without the line: the configuration fails, naming the line
#   newer_lacking   a later version without the line: compiled unchanged, with a warning
#   cmake -DCASE=<case> -DWORK_DIR=<folder> -DHELPERS=<cmake/LumenfoldHelpers.cmake>
#         -DGENERATOR=<generator> -DCXX_COMPILER=<compiler> -P tests/cmake/CheckVst3ClientMend.cmake

cmake_minimum_required(VERSION 3.22)

set(erase_all "refreshAttachedEventLoop ([this, runLoop] { hostRunLoops.erase (runLoop); });")
set(erase_one "const auto entry = hostRunLoops.find (runLoop); if (entry != hostRunLoops.end()) hostRunLoops.erase (entry);")
set(client "${WORK_DIR}/client")
set(build "${WORK_DIR}/build")
set(copy "${build}/vst3_client/VST3/juce_VST3_Wrapper.cpp")

# The client of a framework version, with or without the line, and a marker to follow it by.
function(write_client version with_line marker)
    file(WRITE "${client}/juce_audio_plugin_client.h" "/*\n BEGIN_JUCE_MODULE_DECLARATION\n  ID: juce_audio_plugin_client\n  version:            ${version}\n END_JUCE_MODULE_DECLARATION\n*/\n")
    file(WRITE "${client}/juce_audio_plugin_client_VST3.cpp" "#include \"VST3/juce_VST3_Wrapper.cpp\"\n")
    set(body "int clientMarker() { return ${marker}; }\n#if 0\n")
    if(with_line)
        string(APPEND body "            ${erase_all}\n")
    endif()
    string(APPEND body "#endif\n")
    file(WRITE "${client}/VST3/juce_VST3_Wrapper.cpp" "${body}")
    file(WRITE "${client}/plugin.cpp" "int clientMarker();\nint plugin() { return clientMarker(); }\n")
endfunction()

function(configure_project)
    execute_process(COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/vst3_client_project" -B "${build}"
                            -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
                            "-DLUMENFOLD_HELPERS=${HELPERS}" "-DCLIENT_DIR=${client}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(configured ${result} PARENT_SCOPE)
    # CMake wraps the lines of its messages: the words are compared with single spaces between.
    string(REGEX REPLACE "[ \t\r\n]+" " " flat "${out}${err}")
    set(output "${flat}" PARENT_SCOPE)
endfunction()

function(build_project)
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "the build failed:\n${out}${err}")
    endif()
endfunction()

function(expect_copy_holding text)
    file(READ "${copy}" copied)
    string(FIND "${copied}" "${text}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the compiled copy of the client lacks '${text}'")
    endif()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")

if(CASE STREQUAL "mended")
    write_client(7.0.5 TRUE 1)
    configure_project()
    if(NOT configured EQUAL 0)
        message(FATAL_ERROR "the configuration failed:\n${output}")
    endif()
    build_project()
    expect_copy_holding("${erase_one}")
    file(READ "${copy}" copied)
    string(FIND "${copied}" "${erase_all}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "the compiled copy still forgets every view's run loop at once")
    endif()

    write_client(7.0.5 TRUE 2) # an update of the framework
    build_project()
    expect_copy_holding("return 2;")

    write_client(7.0.5 FALSE 3) # an update that dropped the line
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(REGEX REPLACE "[ \t\r\n]+" " " flat "${out}${err}")
    string(FIND "${flat}" "JUCE 7.0.5) lacks the line" said)
    if(result EQUAL 0 OR said EQUAL -1)
        message(FATAL_ERROR "a build after the line went was not stopped with a word:\n${out}${err}")
    endif()
elseif(CASE STREQUAL "known_lacking")
    write_client(7.0.5 FALSE 1)
    configure_project()
    if(configured EQUAL 0)
        message(FATAL_ERROR "JUCE 7.0.5 without the line was configured:\n${output}")
    endif()
    string(FIND "${output}" "JUCE 7.0.5) lacks the line" said)
    string(FIND "${output}" "${erase_all}" named)
    if(said EQUAL -1 OR named EQUAL -1)
        message(FATAL_ERROR "the failed configuration did not say which line is missing:\n${output}")
    endif()
elseif(CASE STREQUAL "newer_lacking")
    write_client(8.0.0 FALSE 1)
    configure_project()
    if(NOT configured EQUAL 0)
        message(FATAL_ERROR "a later version without the line failed the configuration:\n${output}")
    endif()
    string(FIND "${output}" "JUCE 8.0.0) has no line" said)
    if(said EQUAL -1 OR EXISTS "${copy}")
        message(FATAL_ERROR "a later version without the line was not compiled unchanged with a word:\n${output}")
    endif()
    build_project()
else()
    message(FATAL_ERROR "CheckVst3ClientMend: unknown CASE '${CASE}'")
endif()

message(STATUS "CheckVst3ClientMend ${CASE}: as expected")
