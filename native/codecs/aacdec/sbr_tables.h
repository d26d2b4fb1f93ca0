// Constant tables of the SBR and parametric stereo stages (sbr_tables.cpp).
#pragma once

#include <cstdint>

namespace aacdec {

// Huffman trees: node i holds the child for a 0 bit in its upper byte and the child for a 1
// bit in its lower byte, both signed; a child below 0 is a leaf whose value is child + 64.
extern const uint16_t kSbrHuff_t_env_1_5dB[120];
extern const uint16_t kSbrHuff_f_env_1_5dB[120];
extern const uint16_t kSbrHuff_t_env_bal_1_5dB[48];
extern const uint16_t kSbrHuff_f_env_bal_1_5dB[48];
extern const uint16_t kSbrHuff_t_env_3_0dB[62];
extern const uint16_t kSbrHuff_f_env_3_0dB[62];
extern const uint16_t kSbrHuff_t_env_bal_3_0dB[24];
extern const uint16_t kSbrHuff_f_env_bal_3_0dB[24];
extern const uint16_t kSbrHuff_t_noise_3_0dB[62];
extern const uint16_t kSbrHuff_t_noise_bal_3_0dB[24];
extern const uint16_t kPsHuff_iid_coarse_df[28];
extern const uint16_t kPsHuff_iid_coarse_dt[28];
extern const uint16_t kPsHuff_iid_fine_df[60];
extern const uint16_t kPsHuff_iid_fine_dt[60];
extern const uint16_t kPsHuff_icc_df[14];
extern const uint16_t kPsHuff_icc_dt[14];

// The 640-tap QMF prototype window c(n).
extern const float kSbrQmfWindow[640];

} // namespace aacdec
