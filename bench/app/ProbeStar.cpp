// The star window exactly as the program starts it, with the paint probe.
#include "app/Startup.h"

int main(int argc, char** argv)
{
    return GlintaraMain(argc, argv);
}
