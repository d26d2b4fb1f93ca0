// Decision of P-slice macroblocks.
#include "native/codecs/h264enc/h264enc_internal.h"

namespace h264enc {

void DecidePMacroblock(H264EncContext* c)
{
    // Motion search is not built yet: every macroblock of a P slice is coded intra, which the
    // P slice syntax allows, so P frames already decode while inter prediction is missing.
    DecidePMacroblockIntra(c);
}

}  // namespace h264enc
