# Lets TARGET use JUCE code that is already compiled into the static library LIB: it takes LIB's
# include directories and compile definitions and links it, without compiling the JUCE modules a
# second time (their sources are interface sources that only the owning library compiles).
function(lumenfold_use_compiled_juce target lib)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${lib},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:${lib},COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE ${lib})
endfunction()
