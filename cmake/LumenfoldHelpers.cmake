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
