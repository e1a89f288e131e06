# The warnings every target of ours compiles with, as one interface target.
# G00KIT_WERROR turns them into errors. CI turns it on; it stays off by
# default so that a newer compiler with new warnings cannot break a user's
# build.
option(G00KIT_WERROR "Treat compiler warnings as errors" OFF)

add_library(g00kit_warnings INTERFACE)
if(MSVC)
  target_compile_options(g00kit_warnings INTERFACE /W4 $<$<BOOL:${G00KIT_WERROR}>:/WX>)
else()
  target_compile_options(g00kit_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wcast-qual -Wformat=2 -Wimplicit-fallthrough -Wmissing-declarations -Wundef
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Woverloaded-virtual -Wold-style-cast -Wextra-semi>
    $<$<CXX_COMPILER_ID:GNU>:-Wduplicated-cond -Wlogical-op>
    # clang's -Wconversion takes in sign changes, which GCC's leaves out in
    # C++; both compilers keep to the same set.
    $<$<CXX_COMPILER_ID:Clang>:-Wno-sign-conversion>
    # GCC 12 at -O3 takes a string literal put before a temporary
    # std::string (libstdc++'s insert at 0) for an overlapping copy (GCC bug
    # 105329). The sanitizer build checks real overlaps at run time.
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_GREATER_EQUAL:$<CXX_COMPILER_VERSION>,12>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>
    $<$<BOOL:${G00KIT_WERROR}>:-Werror>)
endif()

# Links g00kit_warnings into every library and program defined in `dir` and
# the folders below it. Called once at the end of the top-level list, so a
# target added anywhere gets the warnings without a line of its own.
function(g00kit_link_warnings dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      target_link_libraries(${target} PRIVATE g00kit_warnings)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    g00kit_link_warnings(${subdir})
  endforeach()
endfunction()
