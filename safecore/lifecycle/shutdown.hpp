// The end of a program that embeds the core: the core's own threads are
// stopped and joined while the libraries they use (OpenSSL, libsodium) are
// still whole, so nothing of the core runs while exit() tears them down.
// Every program calls it once its own work is over, before it returns from
// main; a crash after it is a real fault, never the exit racing a worker.
#pragma once

namespace safecore::lifecycle {

// Ends the local socket's connections and joins their threads, then stops
// the process state's workers (index warming, trash emptying) between two
// steps and joins them; they start no more. Safe to call more than once.
void shut_down_core();

}  // namespace safecore::lifecycle
