# Warnings belong to the project's own targets (never to GoogleTest's). They stop the build only
# with LEDGERINE_WERROR, which the presets turn on: a consumer's compiler may warn where ours
# does not, and that should not break their build.
function(ledgerine_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(LEDGERINE_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
