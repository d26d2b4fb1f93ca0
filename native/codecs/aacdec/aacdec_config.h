// AudioSpecificConfig, GASpecificConfig and program config element.
#pragma once

#include <cstdint>

#include "native/codecs/aacdec/aacdec.h"
#include "native/codecs/aacdec/aacdec_bitreader.h"

// Program config element, one byte per field (the layout is part of the interface: a record
// taken from an ADIF header is copied into the decoder as it stands).
struct AACDecProgramConfig {
    uint8_t elementInstanceTag;
    uint8_t objectTypePlus1;
    uint8_t samplingFrequencyIndex;
    uint8_t numFront, numSide, numBack, numLfe, numAssocData, numValidCc;
    uint8_t monoMixdownPresent, monoMixdownElement;
    uint8_t stereoMixdownPresent, stereoMixdownElement;
    uint8_t matrixMixdownIdxPresent, matrixMixdownIdx, pseudoSurroundEnable;
    uint8_t frontIsCpe[15], frontTag[15];
    uint8_t sideIsCpe[15], sideTag[15];
    uint8_t backIsCpe[15], backTag[15];
    uint8_t lfeTag[3];
    uint8_t assocDataTag[7];
    uint8_t ccIsIndSw[15], ccTag[15];
    uint8_t channelTotal;
    uint8_t commentBytes;
    uint8_t comment[255];
    uint8_t frontChannels, sideChannels, backChannels, lfeChannels;
    uint8_t singlePosition[16]; // channel position of the SCE or LFE with tag 0..15
    uint8_t pairPosition[16];   // first channel position of the CPE with tag 0..15
};
static_assert(sizeof(AACDecProgramConfig) == 439, "program config record is 439 bytes");

struct AACDecGaConfig {
    uint8_t frameLengthFlag;
    uint8_t dependsOnCoreCoder;
    uint16_t coreCoderDelay;
    uint8_t extensionFlag;
    uint8_t layerNr;
    uint8_t numOfSubFrame;
    uint16_t layerLength;
    uint8_t sectionDataResilienceFlag;
    uint8_t scalefactorDataResilienceFlag;
    uint8_t spectralDataResilienceFlag;
    uint8_t extensionFlag3;
};

struct AACDecConfigDescriptor {
    int32_t objectType;
    int32_t samplingFrequencyIndex;
    int32_t samplingFrequency;
    int32_t channelConfiguration;
    int32_t syncExtensionType;
    int32_t extensionObjectType;
    int32_t extensionSamplingFrequencyIndex;
    int32_t extensionSamplingFrequency; // -1 when not signalled
    int32_t sbrPresent;                 // -1 not signalled, 0 absent, 1 present
    int32_t implicitSbr;
    int32_t downSampledSbr;
    int32_t epConfig;
    AACDecGaConfig ga;
    int32_t pcePresent;
    AACDecProgramConfig programConfig;
};

uint32_t AACDecRateFromIndex(int32_t index); // 0 for an index above 11
int32_t AACDecIndexFromRate(uint32_t rate);  // -1 for a rate not in the table

int32_t AACDecParseProgramConfig(AACDecProgramConfig* record, AACBitReader* reader, int32_t unused);
int32_t AACDecParseGaConfig(AACBitReader* reader, int32_t channelConfiguration, int32_t objectType,
                            AACDecConfigDescriptor* descriptor);
int32_t AACDecParseAsc(const uint8_t* data, int32_t length, AACDecConfigDescriptor* descriptor);
int32_t AACDecParseConfig(AACDecStreamInfo* info, const AACDecConfigSource* source, int32_t sbrProbe);
