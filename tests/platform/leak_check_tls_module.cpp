// A module with a small thread-local variable: loaded with dlopen, each
// thread's copy is a dynamic TLS block from the sanitizer's heap.
extern "C" long* threadCounter()
{
    static thread_local long counter = 0;
    ++counter;
    return &counter;
}
