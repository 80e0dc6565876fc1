// VimoCorvisioUpdater: installs a staged update while the program is closed.
#include "update/helper/update_helper.h"

int main(int argc, char** argv)
{
    return updateHelperMain(argc, argv);
}
