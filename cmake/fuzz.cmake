# libFuzzer targets, one per tests/fuzz/*_fuzz.cpp. Needs clang and a sanitizer build, e.g.
#   CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DVANTORA_BUILD_FUZZ=ON \
#     -DVANTORA_SANITIZE=address,undefined -DVANTORA_BUILD_SHELL=OFF -DVANTORA_BUILD_TESTS=OFF
# tests/fuzz/run does exactly that and runs the targets.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "VANTORA_BUILD_FUZZ needs clang (configure with CXX=clang++-16)")
endif()
if(NOT VANTORA_SANITIZE MATCHES "address")
  message(FATAL_ERROR "VANTORA_BUILD_FUZZ needs VANTORA_SANITIZE to include address")
endif()

# Asio 1.22 looks for clang's pre-standard coroutines only; clang 16 has the standard ones.
target_compile_definitions(vantora_runtime PUBLIC ASIO_HAS_CO_AWAIT=1)
# The core is instrumented for coverage so the fuzzer can steer into it.
foreach(layer ${VANTORA_LAYERS})
  target_compile_options(${layer} PRIVATE -fsanitize=fuzzer-no-link)
endforeach()

file(GLOB VANTORA_FUZZ_TARGETS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*_fuzz.cpp)
foreach(source ${VANTORA_FUZZ_TARGETS})
  get_filename_component(target ${source} NAME_WE)
  add_executable(${target} ${source})
  target_compile_options(${target} PRIVATE ${VANTORA_WARNINGS} -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${target} PRIVATE vantora_core)
endforeach()
