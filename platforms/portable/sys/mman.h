/* The system's sys/mman.h without the advice that only Linux gives, as the headers of a system
   other than Linux would be. CHAINCOUNT_KEEP_<NAME> keeps MADV_<NAME>, to build with one Linux
   part missing alone. */
#include_next <sys/mman.h>
#ifndef CHAINCOUNT_KEEP_HUGEPAGE
#undef MADV_HUGEPAGE
#endif
#ifndef CHAINCOUNT_KEEP_NOHUGEPAGE
#undef MADV_NOHUGEPAGE
#endif
#ifndef CHAINCOUNT_KEEP_POPULATE_WRITE
#undef MADV_POPULATE_WRITE
#endif
