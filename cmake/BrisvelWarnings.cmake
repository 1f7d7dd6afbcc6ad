# The warning set every target of ours compiles with.
function(brisvel_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
endfunction()
