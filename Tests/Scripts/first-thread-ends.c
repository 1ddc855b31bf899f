// A process whose first thread ends while another runs on, as a crashed Windows program can linger
// under Wine. Only its other thread shows its environment and command line.
#include <pthread.h>
#include <unistd.h>

static void* Sleep(void* unused) {
    (void)unused;
    sleep(600);
    return NULL;
}

int main(void) {
    pthread_t thread;
    pthread_create(&thread, NULL, Sleep, NULL);
    pthread_exit(NULL);
}
