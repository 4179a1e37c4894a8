// Mastering: loudness and true-peak measurement as broadcast meters do them (K-weighted, gated
// integrated loudness; peaks of the signal four times oversampled) and a look-ahead limiter that
// keeps the true peak under a ceiling. Works on 44.1 kHz stereo float buffers, 1.0 = full scale.
#pragma once

#include <vector>

// Integrated loudness in LUFS: K-weighting, 400 ms blocks overlapping by 75 %, the absolute gate
// at -70 LUFS and the relative gate 10 LU below the ungated mean. -70 or less for silence.
double measureLoudness(const std::vector<float>& left, const std::vector<float>& right);

// The largest magnitude of the signal reconstructed between its samples (four times oversampled),
// in dBTP (0 = full scale). -200 for silence.
double measureTruePeak(const std::vector<float>& left, const std::vector<float>& right);

// Lowers the gain wherever the true peak would pass ceiling (linear, 0..1): the gain falls over the
// 2 ms before a peak and recovers with a 120 ms release, the same gain on both sides so the stereo
// image stays put.
void limitTruePeak(std::vector<float>& left, std::vector<float>& right, float ceiling);

// Band-limits the mix to 17.5 kHz (an MP3 encoder's low pass would do it later, changing loudness
// and peaks), scales it to targetLufs and limits it to ceilingDbtp, repeating the two steps until the
// limited mix is within 0.05 LU of the target (the limiter takes off a little loudness).
void masterMix(std::vector<float>& left, std::vector<float>& right, double targetLufs, double ceilingDbtp);
