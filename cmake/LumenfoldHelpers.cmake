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
function(lumenfold_compile_vst3_client_erasing_one_run_loop target)
    get_target_property(sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(FILTER sources INCLUDE REGEX "juce_audio_plugin_client_VST3\\.cpp$")
    list(LENGTH sources found)
    if(NOT found EQUAL 1)
        message(FATAL_ERROR "the framework's VST3 client source was not found")
    endif()
    get_filename_component(client_dir "${sources}" DIRECTORY)

    file(READ "${client_dir}/VST3/juce_VST3_Wrapper.cpp" wrapper)
    set(erase_all "refreshAttachedEventLoop ([this, runLoop] { hostRunLoops.erase (runLoop); });")
    string(FIND "${wrapper}" "${erase_all}" at)
    if(at EQUAL -1)
        return() # a framework that needs no change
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
