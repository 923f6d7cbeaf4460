#error "linux/mman.h is Linux only"
