# SPDX-License-Identifier: MIT
# Warnings for the project's own targets; third-party headers are included as system headers.
# CMAKE_COMPILE_WARNING_AS_ERROR (set by `make`) turns them into errors.
function(kelmora_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
endfunction()
