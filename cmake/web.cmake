# The engine as WebAssembly (emscripten, through scripts/build-web.sh): the platform layer of
# platform/web, threads as emscripten's POSIX threads (Web Workers sharing the module's memory),
# and the module loadable by a page's worker and by node alike. The engine is the one of
# quelt-std (no log, the memory command, no large pages) with the processor's population count,
# which WebAssembly always has.
# Debian's emscripten has its C and C++ libraries without link-time optimisation objects.
set(CMAKE_INTERPROCEDURAL_OPTIMIZATION OFF)
set(QUELT_WEB_OUT "${CMAKE_SOURCE_DIR}/build/web" CACHE PATH "Folder of the page and its module")
# POSIX threads, locks and file mapping work unchanged on emscripten's C library.
list(APPEND QUELT_CORE_SOURCES platform/web/console.cpp platform/web/memory.cpp
     platform/web/processors.cpp platform/web/process.cpp platform/posix/threads.cpp
     platform/posix/sync.cpp platform/posix/filemap.cpp)

# clang, unlike g++, also warns of constants nobody reads, of a format that is a template's
# argument, and of an atomic access to a record aligned below its size (xboard's pondered move,
# which takes the library's atomic call: correct, and far from the search's hot paths).
set(QUELT_WEB_FLAGS -Wno-unused-const-variable -Wno-format-security -Wno-atomic-alignment -include ${CMAKE_SOURCE_DIR}/platform/web/compat.h -fno-exceptions -fno-rtti -pthread -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)
# The module: main() runs on a thread of its own, so that the thread that owns the module (the
# page's worker, node's main thread) stays free to pass input and output and to start threads.
# Memory grows from 64 MiB as the hash tables need it, up to 2 GiB. Eight workers are started
# with the module, so that a search does not wait for a new worker to load (5 ms under node).
set(QUELT_WEB_LINK -pthread -sUSE_PTHREADS=1 -sPROXY_TO_PTHREAD=1 -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=64MB -sMAXIMUM_MEMORY=2GB -sTOTAL_STACK=8MB -sDEFAULT_PTHREAD_STACK_SIZE=8MB
    -sPTHREAD_POOL_SIZE=8 -sMODULARIZE=1 -sENVIRONMENT=web,worker,node -sEXIT_RUNTIME=1
    --js-library ${CMAKE_SOURCE_DIR}/platform/web/library.js -Wno-pthreads-mem-growth
    # Under node the runner mounts the machine's folders (tablebases, files named by path) and
    # passes the environment; a page has neither.
    -lnodefs.js -sFORCE_FILESYSTEM=1 -sEXPORTED_RUNTIME_METHODS=FS,NODEFS,ENV)

add_library(quelt-web-core STATIC ${QUELT_CORE_SOURCES})
target_include_directories(quelt-web-core PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(quelt-web-core PUBLIC DIAG_LOG=0 LARGE_PAGES=0 MEMORY_COMMAND=1
                           HW_POPCOUNT=1)
target_compile_options(quelt-web-core PUBLIC ${QUELT_WARNINGS} ${QUELT_WEB_FLAGS})
target_link_options(quelt-web-core PUBLIC ${QUELT_WEB_LINK})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/platform/web/library.js)

# quelt.js (with quelt.wasm and quelt.worker.js) defines Quelt(), the engine; quelt-tool.js
# defines QueltTool(), the tool (bench, perft, ...).
add_executable(quelt engine/main.cpp)
target_link_libraries(quelt PRIVATE quelt-web-core)
target_link_options(quelt PRIVATE -sEXPORT_NAME=Quelt)
add_executable(quelt-tool tools/quelt_tool.cpp tools/tune.cpp)
target_link_libraries(quelt-tool PRIVATE quelt-web-core)
target_compile_options(quelt-tool PRIVATE -fexceptions)
target_link_options(quelt-tool PRIVATE -sEXPORT_NAME=QueltTool -fexceptions)
set_target_properties(quelt quelt-tool PROPERTIES SUFFIX ".js"
                      RUNTIME_OUTPUT_DIRECTORY ${QUELT_WEB_OUT})

# Node's programs: the engine and the tool on standard input and output.
foreach(script node-run.mjs quelt-node.mjs quelt-tool-node.mjs)
  configure_file(${CMAKE_SOURCE_DIR}/web/${script} ${QUELT_WEB_OUT}/${script} COPYONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                 WORLD_READ WORLD_EXECUTE)
endforeach()
# The tuned coefficients beside the page, which hands them to the engine when a person chooses
# them (and node's engine reads them by their path). Copied whenever the shipped file changes.
configure_file(${CMAKE_SOURCE_DIR}/package/quelt-tuned.csv ${QUELT_WEB_OUT}/quelt-tuned.csv COPYONLY)
