find_package(GTest REQUIRED)

# Unit tests: no database, no display.
file(GLOB VANTORA_UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
add_executable(unit_tests ${VANTORA_UNIT_TESTS}
  # The window's pure rules (asset paths, MIME types, link policy, download targets) need no GTK.
  ${CMAKE_SOURCE_DIR}/src/shell/asset_path.cpp
  ${CMAKE_SOURCE_DIR}/src/shell/mime_types.cpp
  ${CMAKE_SOURCE_DIR}/src/shell/link_policy.cpp
  ${CMAKE_SOURCE_DIR}/src/shell/download_target.cpp
  ${CMAKE_SOURCE_DIR}/src/shell/language.cpp
  ${CMAKE_SOURCE_DIR}/src/shell/cpu_drawing_environment.cpp
  ${CMAKE_SOURCE_DIR}/src/shell/launch_server.cpp)
target_compile_options(unit_tests PRIVATE ${VANTORA_WARNINGS})
target_include_directories(unit_tests PRIVATE "${VANTORA_SHELL_INCLUDE}")
target_link_libraries(unit_tests PRIVATE vantora_core GTest::gtest GTest::gmock GTest::gtest_main)
# Tables of cases shared with the page's tests.
target_compile_definitions(unit_tests PRIVATE VANTORA_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
  # The description of the bridge's records, which the page's types are checked against too.
  VANTORA_CONTRACT_DIR="${CMAKE_SOURCE_DIR}/contract")
add_test(NAME unit COMMAND unit_tests)

# The integration tests' shared driver, used by the suites of their own below too: it checks
# every reply of the core against the contract, read from VANTORA_CONTRACT_DIR.
set(VANTORA_TEST_SUPPORT
  ${CMAKE_SOURCE_DIR}/tests/integration/test_support.cpp
  ${CMAKE_SOURCE_DIR}/tests/integration/reply_contract.cpp)
set_source_files_properties(${CMAKE_SOURCE_DIR}/tests/integration/reply_contract.cpp
  PROPERTIES COMPILE_DEFINITIONS VANTORA_CONTRACT_DIR="${CMAKE_SOURCE_DIR}/contract")

# Integration tests: a real PostgreSQL named by VANTORA_TEST_PG; the bridge tool's path is
# passed for the tests that drive the core as a separate process.
file(GLOB VANTORA_INTEGRATION_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/integration/*.cpp)
if(VANTORA_INTEGRATION_TESTS)
  add_executable(integration_tests ${VANTORA_INTEGRATION_TESTS})
  target_compile_options(integration_tests PRIVATE ${VANTORA_WARNINGS})
  target_compile_definitions(integration_tests PRIVATE
    VANTORA_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    VANTORA_CONTRACT_DIR="${CMAKE_SOURCE_DIR}/contract"
    VANTORA_BRIDGE_PATH="$<TARGET_FILE:vantora-bridge>")
  target_link_libraries(integration_tests PRIVATE vantora_core GTest::gtest GTest::gmock GTest::gtest_main)
  add_dependencies(integration_tests vantora-bridge)
  add_test(NAME integration COMMAND integration_tests)
  set_tests_properties(integration PROPERTIES TIMEOUT 900)
endif()

# The export's memory bound: its own process, so the peak resident size is the export's alone.
# AddressSanitizer's quarantine keeps freed blocks resident (256 MiB by default); here it is
# kept small, so the peak shows what the export itself holds.
add_executable(export_memory_tests ${CMAKE_SOURCE_DIR}/tests/memory/export_memory_test.cpp
  ${VANTORA_TEST_SUPPORT}
  ${CMAKE_SOURCE_DIR}/tests/integration/export_support.cpp)
target_compile_options(export_memory_tests PRIVATE ${VANTORA_WARNINGS})
target_compile_definitions(export_memory_tests PRIVATE VANTORA_BRIDGE_PATH="$<TARGET_FILE:vantora-bridge>")
target_link_libraries(export_memory_tests PRIVATE vantora_core GTest::gtest GTest::gmock GTest::gtest_main)
add_test(NAME export_memory COMMAND export_memory_tests)
set_tests_properties(export_memory PROPERTIES TIMEOUT 900 ENVIRONMENT "ASAN_OPTIONS=quarantine_size_mb=8")

# A streamed result's memory bound, in its own process like the export's.
add_executable(result_stream_memory_tests ${CMAKE_SOURCE_DIR}/tests/memory/result_stream_memory_test.cpp
  ${VANTORA_TEST_SUPPORT})
target_compile_options(result_stream_memory_tests PRIVATE ${VANTORA_WARNINGS})
target_compile_definitions(result_stream_memory_tests PRIVATE VANTORA_BRIDGE_PATH="$<TARGET_FILE:vantora-bridge>")
target_link_libraries(result_stream_memory_tests PRIVATE vantora_core GTest::gtest GTest::gmock GTest::gtest_main)
add_test(NAME result_stream_memory COMMAND result_stream_memory_tests)
set_tests_properties(result_stream_memory PROPERTIES TIMEOUT 600 ENVIRONMENT "ASAN_OPTIONS=quarantine_size_mb=8")

# Credential vault tests: a real Secret Service on a private session bus, started by the
# wrapper script (gnome-keyring, unlocked with a password made up for the run); exit code 77,
# a skip, when dbus-run-session or gnome-keyring-daemon is not installed.
add_executable(vault_tests ${CMAKE_SOURCE_DIR}/tests/vault/vault_test.cpp
  ${VANTORA_TEST_SUPPORT})
target_compile_options(vault_tests PRIVATE ${VANTORA_WARNINGS})
target_compile_definitions(vault_tests PRIVATE VANTORA_BRIDGE_PATH="$<TARGET_FILE:vantora-bridge>")
target_link_libraries(vault_tests PRIVATE vantora_core GTest::gtest GTest::gmock GTest::gtest_main)
add_dependencies(vault_tests vantora-bridge)
add_test(NAME vault COMMAND ${CMAKE_SOURCE_DIR}/tests/vault/run-with-keyring $<TARGET_FILE:vault_tests>)
set_tests_properties(vault PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)

# The tests of the threaded code alone, for the tsan preset (scripts/tsan): the lock and token
# unit tests and the connection, cancellation, fault and server-session integration tests,
# without the rest of the suites. Built only when asked for.
add_executable(threading_tests EXCLUDE_FROM_ALL
  ${CMAKE_SOURCE_DIR}/tests/unit/fair_mutex_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/cancellation_token_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/integration/connection_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/integration/cancellation_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/integration/faults_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/integration/server_sessions_test.cpp
  ${VANTORA_TEST_SUPPORT}
  ${CMAKE_SOURCE_DIR}/tests/integration/fault_support.cpp)
target_compile_options(threading_tests PRIVATE ${VANTORA_WARNINGS})
target_compile_definitions(threading_tests PRIVATE VANTORA_BRIDGE_PATH="$<TARGET_FILE:vantora-bridge>")
target_link_libraries(threading_tests PRIVATE vantora_core GTest::gtest GTest::gmock GTest::gtest_main)
add_dependencies(threading_tests vantora-bridge)

# SSH tunnel tests: a bastion (sshd) and a PostgreSQL behind it in a network namespace of their
# own, started by the wrapper script; exit code 77, a skip, where that cannot run (not root, no
# namespaces, no sshd).
add_executable(ssh_tunnel_tests ${CMAKE_SOURCE_DIR}/tests/ssh/ssh_tunnel_test.cpp
  ${VANTORA_TEST_SUPPORT}
  ${CMAKE_SOURCE_DIR}/tests/integration/export_support.cpp)
target_compile_options(ssh_tunnel_tests PRIVATE ${VANTORA_WARNINGS})
target_compile_definitions(ssh_tunnel_tests PRIVATE VANTORA_BRIDGE_PATH="$<TARGET_FILE:vantora-bridge>")
target_link_libraries(ssh_tunnel_tests PRIVATE vantora_core GTest::gtest GTest::gmock GTest::gtest_main)
add_test(NAME ssh_tunnel COMMAND ${CMAKE_SOURCE_DIR}/tests/ssh/run-with-bastion $<TARGET_FILE:ssh_tunnel_tests>)
set_tests_properties(ssh_tunnel PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
