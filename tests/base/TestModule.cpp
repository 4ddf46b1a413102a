// A module for the loader's tests: one entry point of C linkage.

extern "C" __attribute__((visibility("default"))) int oru_test_module_answer()
{
    return 42;
}
