# Lets TARGET use JUCE code that is already compiled into the static library LIB: it takes LIB's
# include directories and compile definitions and links it, without compiling the JUCE modules a
# second time (their sources are interface sources that only the owning library compiles).
function(lumenfold_use_compiled_juce target lib)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${lib},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:${lib},COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE ${lib})
endfunction()

# Keeps the targets made in the calling folder from compiling the named JUCE modules: their code
# comes compiled with a library those targets link (lumenfold_dsp). JUCE hands a module's sources to
# every target that links the module, even through other modules, so here they are marked as
# headers. Source file properties belong to a folder: the library, made in a folder of its own,
# still compiles them.
function(lumenfold_skip_juce_module_sources)
    foreach(module IN LISTS ARGN)
        get_target_property(sources ${module} INTERFACE_SOURCES)
        set_source_files_properties(${sources} PROPERTIES HEADER_FILE_ONLY TRUE)
    endforeach()
endfunction()

# JUCE 7.0.5's VST3 client keeps the run loops that hosts hand to the plug-in's views in a
# multiset, one entry per open view, and on a view's close erases every entry of that run loop.
# Hosts give all their plug-in windows one run loop, so the first editor of the process to close
# left the others without a message loop: they stopped ticking and drawing until another editor
# opened. Later versions of the framework erase the one entry; until the framework in use does,
# TARGET (the VST3 module) compiles the client from a copy with that line changed.
#
# The copy is made as the build is configured. A framework version known to need the change whose
# client lacks the line fails the configuration; any other version without it is compiled
# unchanged, with a warning saying so. The files the copy is made from are configure dependencies:
# a framework update configures again, so no stale copy is compiled.
function(lumenfold_compile_vst3_client_erasing_one_run_loop target)
    get_target_property(sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(FILTER sources INCLUDE REGEX "juce_audio_plugin_client_VST3\\.cpp$")
    list(LENGTH sources found)
    if(NOT found EQUAL 1)
        message(FATAL_ERROR "the framework's VST3 client source was not found")
    endif()
    get_filename_component(client_dir "${sources}" DIRECTORY)
    set(wrapper_file "${client_dir}/VST3/juce_VST3_Wrapper.cpp")
    set(module_header "${client_dir}/juce_audio_plugin_client.h")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${sources}" "${wrapper_file}" "${module_header}")

    # The module's own declaration names the framework version it belongs to.
    set(needing_the_change 7.0.5)
    set(version "")
    if(EXISTS "${module_header}")
        file(STRINGS "${module_header}" declared REGEX "^[ \t]*version:[ \t]*[0-9][0-9.]*" LIMIT_COUNT 1)
        string(REGEX REPLACE "^[ \t]*version:[ \t]*([0-9][0-9.]*).*$" "\\1" version "${declared}")
    endif()

    file(READ "${wrapper_file}" wrapper)
    set(erase_all "refreshAttachedEventLoop ([this, runLoop] { hostRunLoops.erase (runLoop); });")
    string(FIND "${wrapper}" "${erase_all}" at)
    if(at EQUAL -1)
        if(version IN_LIST needing_the_change)
            message(FATAL_ERROR "The framework's VST3 client (JUCE ${version}) lacks the line that "
                "cmake/LumenfoldHelpers.cmake changes so that closing one editor leaves the others "
                "running:\n  ${erase_all}\nin ${wrapper_file}. JUCE ${version} needs that change: "
                "find where this copy of the framework forgets a closed view's run loop and change "
                "lumenfold_compile_vst3_client_erasing_one_run_loop to match.")
        endif()
        if(NOT version)
            set(version "of an unknown version")
        endif()
        message(WARNING "The framework's VST3 client (JUCE ${version}) has no line forgetting every "
            "view's run loop at once, and is compiled unchanged. Check that closing one editor "
            "leaves the others running (the host test "
            "HostedPluginTest.ASecondInstancesEditorClosingLeavesTheFirstOneRunning).")
        return()
    endif()
    string(REPLACE "${erase_all}"
        "refreshAttachedEventLoop ([this, runLoop] { const auto entry = hostRunLoops.find (runLoop); if (entry != hostRunLoops.end()) hostRunLoops.erase (entry); });"
        wrapper "${wrapper}")

    # The copy's own includes ("../utility/...") resolve in the framework's folder.
    set(out "${CMAKE_CURRENT_BINARY_DIR}/vst3_client")
    file(WRITE "${out}/VST3/juce_VST3_Wrapper.cpp.new" "${wrapper}")
    file(COPY_FILE "${out}/VST3/juce_VST3_Wrapper.cpp.new" "${out}/VST3/juce_VST3_Wrapper.cpp" ONLY_IF_DIFFERENT)
    file(COPY_FILE "${sources}" "${out}/juce_audio_plugin_client_VST3.cpp" ONLY_IF_DIFFERENT)
    set_source_files_properties("${sources}" PROPERTIES HEADER_FILE_ONLY TRUE)
    target_sources(${target} PRIVATE "${out}/juce_audio_plugin_client_VST3.cpp")
    target_include_directories(${target} PRIVATE "${client_dir}/VST3")
endfunction()
