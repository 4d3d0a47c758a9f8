// CREDIT.ZEB of any bytes, read, added to and pruned by the rule of its
// message kind (fuzz/sent_file_fuzz_support.h says what must hold).
#include "fuzz/sent_file_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return zeb::fuzz::fuzz_sent_file(zeb::message_kind::credit_msg, data, size);
}
