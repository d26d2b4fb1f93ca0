// A recorder of the microphone into a WAV file, in the manner of the platform's audio recorder:
// made for a path and settings, prepared (the file created), recording, stopped (the file
// complete). It records the default microphone through Qt Multimedia, its format converted to the
// settings; without a microphone, and on the virtual clock, a stand-in records a tone at the pace
// of the platform clock. Main thread only.
//
//   recorder->finish([&] { send(recorder->path()); }); // a recording kept: complete, then told
//   recorder->stop();                                  // a recording thrown away: at once
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class AudioRecorder : public QObject {
public:
    // Linear PCM; the recorders write 16-bit samples, mono or stereo.
    struct Settings {
        int sampleRate = 8000;
        int channels = 1;
        int bitsPerSample = 16;
    };

    static std::unique_ptr<AudioRecorder> initWithPath(const QString& path, const Settings& settings);
    ~AudioRecorder() override;

    // Creates the file; false (with the error below) when it cannot be.
    virtual bool prepareToRecord();
    virtual bool record() = 0;
    // Completes the file at once, without what is still on its way from the microphone: for a
    // recording thrown away. A finish under way ends here, and does not call its `finished`.
    virtual void stop() = 0;
    // Completes the file with all that was said up to now, then calls `finished`. A microphone
    // first takes what is still on its way (its latency; two seconds at most) while the event loop
    // turns; when nothing is (and for the stand-in), `finished` is called before this returns.
    virtual void finish(std::function<void()> finished);
    virtual bool isRecording() const = 0;
    // Seconds recorded so far; once stopped or finishing, the recording's length.
    virtual double currentTime() const = 0;

    const QString& path() const { return path_; }
    const QString& errorDescription() const { return errorDescription_; }
    // A four-character code, as the platform's audio errors have.
    uint32_t errorCode() const { return errorCode_; }

protected:
    AudioRecorder(QString path, const Settings& settings);
    // Appends samples at the settings' rate and channels.
    bool writeSamples(const int16_t* samples, std::size_t count);
    // Makes the samples written `frames` long: those beyond are dropped, those missing are silence.
    void fitSamples(qint64 frames);
    // Writes the header for what was written and closes the file.
    void finishFile();
    qint64 samplesWritten() const { return samplesWritten_; }

    QString path_;
    Settings settings_;

private:
    struct File;
    std::unique_ptr<File> file_;
    qint64 samplesWritten_ = 0;
    QString errorDescription_;
    uint32_t errorCode_ = 0;
};
