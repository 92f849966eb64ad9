/* Preloaded into a short-lived program (picdump), this copies the program's
 * memory map (/proc/self/maps) to the file that MAPS_AT_EXIT names when the
 * program ends, so that a test can see which libraries it had mapped. */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((destructor)) static void copy_maps(void)
{
    const char* target = getenv("MAPS_AT_EXIT");
    if (target == NULL)
        return;
    int in = open("/proc/self/maps", O_RDONLY);
    int out = open(target, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char buffer[4096];
    ssize_t got;
    while (in >= 0 && out >= 0 && (got = read(in, buffer, sizeof buffer)) > 0)
        if (write(out, buffer, (size_t)got) != got)
            break;
    if (in >= 0)
        close(in);
    if (out >= 0)
        close(out);
}
