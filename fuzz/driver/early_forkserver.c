/* With afl-g++'s plain (assembler) instrumentation only: starts afl++'s
 * compiler-runtime fork server, which knows persistent mode and test cases
 * in shared memory, before the first instrumented code runs. The plain
 * instrumentation would otherwise start its own, older fork server at the
 * first instrumented block (AddressSanitizer's module constructors, at
 * priority 99, are the first); in the forked child that one finds the fork
 * server's pipes closed and only records coverage.
 *
 * Compiled by an uninstrumented C compiler (fuzz/CMakeLists.txt). */
void __afl_manual_init(void);

__attribute__((constructor(50))) static void orbalen_start_forkserver_early(void) { __afl_manual_init(); }
