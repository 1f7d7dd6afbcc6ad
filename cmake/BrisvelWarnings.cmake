# The warning set every target of ours compiles with; BRISVEL_WERROR turns each warning into an
# error (the test command builds so).
option(BRISVEL_WERROR "Treat the warnings of Brisvel's own targets as errors" OFF)

function(brisvel_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(BRISVEL_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
