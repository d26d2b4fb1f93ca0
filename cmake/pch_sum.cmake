# Writes the checksum of the precompiled header ${PCH} to ${PCH}.sum, for the compiler cache.
file(MD5 "${PCH}" sum)
file(WRITE "${PCH}.sum.tmp" "${sum}\n")
file(RENAME "${PCH}.sum.tmp" "${PCH}.sum")
