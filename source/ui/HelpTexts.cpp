/*
 * Holds every control's help text as a fixed table of rows, each with an id, an English text and a
 * Japanese text, and getHelpTexts turns that table into a map from id to one combined string on
 * its first call. The combined string is the English text, a blank line, then the Japanese text.
 * HelpSegment::chooseLanguage splits on exactly that layout at the first "\n\n". Warning spans are
 * written inline with "{warn}" and "{/warn}" in each language and pass through the map unchanged,
 * so HelpSegment::split only meets them after a language has been chosen.
 */
#include "ui/HelpTexts.h"

namespace tarrow
{

namespace
{

// One table row. Plain const char* fields pointing at string literals let helpEntries be an
// aggregate array that needs no code to run at startup; conversion to juce::String happens only
// when the map is built.
struct HelpEntry
{
    // Becomes the map key. Each id must be unique: getHelpTexts assigns with operator[], so a
    // repeated id silently overwrites the earlier row with the later one.
    const char* id;
    // Must not contain a blank line ("\n\n"), because chooseLanguage treats the first one in the
    // combined string as the boundary between the two languages, and an extra one here would move
    // part of the English text into the Japanese half.
    const char* english;  // UTF-8
    // Placed after the separator, so a blank line inside it would not move the split.
    // chooseLanguage takes everything after the first "\n\n", and that text would simply stay in
    // the Japanese half.
    const char* japanese; // UTF-8
};

// clang-format off
const HelpEntry helpEntries[] = {
    // Top bar
    { "bypass",
      "Bypass: passes the signal through untouched, skipping the whole processing chain. Use it to compare the processed sound with the original.",
      "バイパス: 処理チェーン全体をスキップし、信号をそのまま通過させます。処理後の音と元の音の比較に使用します。" },
    { "polarity",
      "Polarity: inverts the polarity (phase) of the output signal by 180 degrees.",
      "極性反転: 出力信号の極性（位相）を 180 度反転します。" },
    { "mode",
      "Processing mode. Standard: static waveshaper curves measured from the hardware, light on CPU. Hybrid: small neural networks that also reproduce the level-dependent, dynamic behaviour of the analog circuit, at a higher CPU cost.",
      "処理モード。Standard: 実機から測定した静的なウェーブシェイパーカーブで処理し、CPU 負荷が軽いモードです。Hybrid: 小型のニューラルネットワークでアナログ回路のレベル依存・ダイナミックな挙動まで再現します。CPU 負荷は高くなります。" },
    { "oversample",
      "Oversampling of the nonlinear section: 1x, 2x or 4x. Higher factors reduce aliasing from the saturation at a higher CPU cost. Click to step up, right-click / Ctrl+click to step down.",
      "非線形セクションのオーバーサンプリング: 1x / 2x / 4x。倍率を上げるとサチュレーションによるエイリアシングが減りますが、CPU 負荷が増えます。クリックで上げ、右クリック／Ctrl+クリックで下げます。" },
    { "helpToggle",
      "Help: switches this help display on or off. While it is on, rest the mouse on a control to see its description here. The language can be changed in the settings menu.",
      "ヘルプ: このヘルプ表示のオン／オフを切り替えます。オンの間、コントロールにマウスを置くとここに説明が表示されます。言語は設定メニューで変更できます。" },
    { "msStereoMode",
      "Stereo mode. L/R: the left and right channels are processed separately. M/S: the mid and side signals are processed separately. Not available on mono tracks.",
      "ステレオモード。L/R: 左右チャンネルを個別に処理します。M/S: ミッドとサイドを個別に処理します。モノラルトラックでは使用できません。" },
    { "copyLR",
      "Copies all EQ settings of the channel being edited to the other channel (L>R, R>L, or M>S, S>M in M/S mode). Available while Stereo Link is off.",
      "編集中のチャンネルの EQ 設定をすべてもう一方のチャンネルにコピーします（L>R、R>L、M/S モードでは M>S、S>M）。Stereo Link がオフのときに使用できます。" },
    { "presetAB",
      "A/B comparison: switches between two independent settings slots so you can compare two sounds.",
      "A/B 比較: 2 つの独立した設定スロットを切り替え、2 つのサウンドを比較できます。" },
    { "preset",
      "Preset selection: click to choose a preset from the list. Each A/B slot remembers its own preset.",
      "プリセット選択: クリックしてリストからプリセットを選択します。A/B の各スロットがそれぞれのプリセットを記憶します。" },
    { "presetSave",
      "Save: stores the current settings as a user preset file.",
      "保存: 現在の設定をユーザープリセットファイルとして保存します。" },
    { "presetLoad",
      "Load: opens a preset file from disk.",
      "読み込み: ディスク上のプリセットファイルを開きます。" },
    { "copyAB",
      "Copies the settings of the active slot to the other slot (A > B or B > A).",
      "アクティブなスロットの設定をもう一方のスロットにコピーします（A > B または B > A）。" },
    { "meterMode",
      "Meter ballistics: Peak shows sample peaks, RMS shows the average level. Applies to both meters and their readouts.",
      "メーターの応答: Peak はサンプルピーク、RMS は平均レベルを表示します。両方のメーターと数値表示に適用されます。" },
    { "undo",
      "Undo: reverts the last parameter change.",
      "元に戻す: 直前のパラメーター変更を取り消します。" },
    { "redo",
      "Redo: repeats the parameter change that was undone last.",
      "やり直し: 最後に取り消したパラメーター変更を再実行します。" },
    { "settings",
      "Settings menu: About, interface language (English / Japanese), x3 Buttons: Range Only, Edit While Bypassed, and the window size.",
      "設定メニュー: About、表示言語（英語／日本語）、x3 Buttons: Range Only、Edit While Bypassed、ウィンドウサイズ。" },

    // Trim and meter row
    { "inputTrim",
      "Input trim: adjusts the level entering the plugin, -36 to +36 dB. The modeling is calibrated to a nominal level of -18 dBFS, so the amount of saturation depends on this level. Double-click to reset.",
      "入力トリム: プラグインに入る信号レベルを -36 〜 +36 dB で調整します。モデリングは -18 dBFS を基準レベルとして校正されているため、サチュレーションの量はこのレベルに左右されます。ダブルクリックでリセット。" },
    { "outputTrim",
      "Output trim: adjusts the level leaving the plugin, -36 to +36 dB. The nominal reference level is -18 dBFS. Double-click to reset.",
      "出力トリム: プラグインから出る信号レベルを -36 〜 +36 dB で調整します。基準レベルは -18 dBFS です。ダブルクリックでリセット。" },
    { "unityGain",
      "Gain compensation: Off; Unity compensates the output by the inverse of the input trim so the overall level stays the same; Ref Cal adds the reference calibration measured by Auto Input to the input gain. Click to step forward, right-click / Ctrl+click to step back.",
      "ゲイン補正: Off、Unity（入力トリムと逆の量で出力を補正し、全体のレベルを保ちます）、Ref Cal（Auto Input で測定したリファレンス校正値を入力ゲインに加えます）。クリックで次へ、右クリック／Ctrl+クリックで前へ切り替えます。" },
    { "unityToClip",
      "Unity > Clip: routes the trim compensation into the clipper drive instead of the output, so the clipper sees the same level as before the trim. Switching it on also turns Unity on.",
      "Unity > Clip: トリムの補正量を出力ではなくクリッパーのドライブに回し、クリッパーに入るレベルをトリム前と同じに保ちます。オンにすると Unity もオンになります。" },

    // Equaliser panel
    { "hpfStep",
      "High-pass filter frequency. Fully left is the OFF detent. Right-click / Ctrl+click to bypass the filter. Double-click to reset.",
      "ハイパスフィルターの周波数。左端は OFF の位置です。右クリック／Ctrl+クリックでフィルターをバイパスできます。ダブルクリックでリセット。" },
    { "lpfStep",
      "Low-pass filter frequency. Fully right is the OFF detent. Right-click / Ctrl+click to bypass the filter. Double-click to reset.",
      "ローパスフィルターの周波数。右端は OFF の位置です。右クリック／Ctrl+クリックでフィルターをバイパスできます。ダブルクリックでリセット。" },
    { "lfStep",
      "Low shelf frequency, in the hardware's fixed steps. With Step Freq off the knob moves freely between the steps.",
      "ローシェルフの周波数。実機と同じ固定ステップで切り替わります。Step Freq がオフの場合はステップ間を連続的に調整できます。" },
    { "lfGain",
      "Low shelf gain, -16 to +16 dB. Right-click / Ctrl+click to bypass the band. Double-click to reset.",
      "ローシェルフのゲイン（-16 〜 +16 dB）。右クリック／Ctrl+クリックでバンドをバイパスできます。ダブルクリックでリセット。" },
    { "lfQ",
      "Low shelf Q: the slope of the shelf. Only active with Digital Q on.",
      "ローシェルフの Q: シェルフの傾きです。Digital Q がオンのときのみ有効です。" },
    { "lmfFreq",
      "Low-mid peaking band centre frequency, 40 Hz to 1.2 kHz.",
      "ローミッド帯（ピーキング）の中心周波数、40 Hz 〜 1.2 kHz。" },
    { "lmfGain",
      "Low-mid peaking band gain, -16 to +16 dB. Right-click / Ctrl+click to bypass the band. Double-click to reset.",
      "ローミッド帯のゲイン（-16 〜 +16 dB）。右クリック／Ctrl+クリックでバンドをバイパスできます。ダブルクリックでリセット。" },
    { "lmfQ",
      "Low-mid peaking band Q: higher values give a narrower band.",
      "ローミッド帯の Q: 値を大きくすると帯域が狭くなります。" },
    { "hmfFreq",
      "High-mid peaking band centre frequency, 600 Hz to 18 kHz.",
      "ハイミッド帯（ピーキング）の中心周波数、600 Hz 〜 18 kHz。" },
    { "hmfGain",
      "High-mid peaking band gain, -16 to +16 dB. Right-click / Ctrl+click to bypass the band. Double-click to reset.",
      "ハイミッド帯のゲイン（-16 〜 +16 dB）。右クリック／Ctrl+クリックでバンドをバイパスできます。ダブルクリックでリセット。" },
    { "hmfQ",
      "High-mid peaking band Q: higher values give a narrower band.",
      "ハイミッド帯の Q: 値を大きくすると帯域が狭くなります。" },
    { "hfStep",
      "High shelf frequency, in the hardware's fixed steps. With Step Freq off the knob moves freely between the steps.",
      "ハイシェルフの周波数。実機と同じ固定ステップで切り替わります。Step Freq がオフの場合はステップ間を連続的に調整できます。" },
    { "hfGain",
      "High shelf gain, -16 to +16 dB. Right-click / Ctrl+click to bypass the band. Double-click to reset.",
      "ハイシェルフのゲイン（-16 〜 +16 dB）。右クリック／Ctrl+クリックでバンドをバイパスできます。ダブルクリックでリセット。" },
    { "hfQ",
      "High shelf Q: the slope of the shelf. Only active with Digital Q on.",
      "ハイシェルフの Q: シェルフの傾きです。Digital Q がオンのときのみ有効です。" },
    { "eqOn",
      "Eq In: switches the equaliser of the edited channel in or out.",
      "Eq In: 編集中のチャンネルのイコライザーをオン／オフします。" },
    { "stereoLink",
      "Stereo Link: both channels share one set of EQ settings. Switch it off to edit the two channels separately.",
      "Stereo Link: 両チャンネルで同じ EQ 設定を共有します。オフにすると 2 つのチャンネルを個別に編集できます。" },
    { "eqChannel",
      "Selects which channel's EQ the knobs edit (L/R, or M/S in M/S mode). Available while Stereo Link is off.",
      "ノブで編集するチャンネル（L/R、M/S モードでは M/S）を選択します。Stereo Link がオフのときに使用できます。" },
    { "stepMode",
      "Step mode: switches Step Freq and Step Gain together.",
      "ステップモード: Step Freq と Step Gain をまとめて切り替えます。" },
    { "stepFreq",
      "Step Freq: the frequency knobs snap to the hardware's detent positions. Off: the frequencies move continuously.",
      "Step Freq: 周波数ノブが実機のクリック位置にスナップします。オフの場合、周波数は連続的に変化します。" },
    { "stepGain",
      "Step Gain: the gain knobs move in 0.25 dB steps. Off: the gains move freely.",
      "Step Gain: ゲインノブが 0.25 dB 単位で動きます。オフの場合は自由に調整できます。" },
    { "digitalF",
      "Digital Freq: the mid bands use the knob frequency directly and continuously instead of the measured hardware response. Digital EQ Mode is the master switch for Digital Freq, Digital Q and Digital Gain.",
      "Digital Freq: ミッド帯が実測のハードウェア特性ではなく、ノブの周波数をそのまま連続的に使用します。Digital EQ Mode は Digital Freq、Digital Q、Digital Gain をまとめて切り替えるマスタースイッチです。" },
    { "digitalQ",
      "Digital Q: the Q knobs of all four bands set the Q directly instead of following the measured hardware response.",
      "Digital Q: 4 つすべてのバンドの Q を、実測のハードウェア特性ではなく Q ノブの値で直接設定します。" },
    { "digitalG",
      "Digital Gain: the mid bands use the knob gain directly instead of the measured hardware response.",
      "Digital Gain: ミッド帯が実測のハードウェア特性ではなく、ノブのゲインをそのまま使用します。" },

    // Mic/line panel
    { "input",
      "Selects the input path. Mic In: routes through the Mic preamplifier stage with transformer-core saturation modeling. Line In: bypasses the Mic preamp, linear path. {warn}As with the real hardware, the Mic In circuit produces strong low-frequency distortion, making low-end adjustment particularly challenging. Distortion and tonal balance changes can cause the low end to sound relatively thin, so always audition carefully and use LECF alongside it when adjusting.{/warn}",
      "入力パスを選択します。Mic In: Mic プリアンプ段を経由し、トランスフォーマーコアのサチュレーションモデリングを適用します。Line In: Mic プリアンプをバイパスしたパスで処理します。{warn}Mic In 回路は実機通り、低域が強く歪むため Low End の音の調整が非常に難しい場合があります。歪みやトーンバランスの変化の影響で低域が相対的に弱く感じられる場合があるため、必ず注意深く視聴して LECF も併用して慎重に調整して下さい。{/warn}" },
    { "drive",
      "Dry/Wet mix for the analog modeling layer. 0% = clean, 100% = full analog character. Drag up/down to set. Right-click / Ctrl+click to bypass this knob. {warn}As x3 approaches 100, strong low-frequency saturation develops just like the real hardware. This is a double-edged effect \xe2\x80\x94 distortion and tonal balance changes can cause the low end to sound relatively thin, and low-end detail may end up in an unintended state. Always audition carefully and use LECF alongside it when adjusting.{/warn}",
      "アナログモデリング層のドライ／ウェットミックス。0% = クリーン、100% = フルアナログキャラクター。上下ドラッグで設定。右クリック／Ctrl+クリックでこのノブをバイパスできます。{warn}x3 で 100 に近づくと、実機と同じように低域に強い飽和が発生します。これは両刃の剣のような効果で、歪みやトーンバランスの変化の影響で低域が相対的に弱く感じられる場合があるため、低域のディティールが意図しない状況になる場合あります。必ず注意深く視聴して LECF も併用して慎重に調整して下さい。{/warn}" },
    { "clipperDrive",
      "Clip Gain: gain in front of the clipper, -36 to +36 dB. With Unity > Clip on, the trim compensation is added here as well. Right-click / Ctrl+click to bypass this knob. Double-click to reset.",
      "Clip Gain: クリッパー前段のゲイン（-36 〜 +36 dB）。Unity > Clip がオンの場合、トリムの補正量もここに加わります。右クリック／Ctrl+クリックでこのノブをバイパスできます。ダブルクリックでリセット。" },
    { "clipper",
      "Clipper mode. Practical: a musical calibration of the hardware's clipping that is easy to use. Accurate: follows the measured clipping of the hardware closely. Click the lit button again to switch the clipper off.",
      "クリッパーモード。Practical: 実機のクリッピングを扱いやすく音楽的に校正したモードです。Accurate: 実測した実機のクリッピングに忠実なモードです。点灯中のボタンをもう一度クリックするとクリッパーがオフになります。" },
    { "coreHyst",
      "Core Hysteresis: amount of the transformer-core model, which adds low-frequency saturation and its hysteresis character. The x3 button extends the range. Right-click / Ctrl+click to bypass this knob.",
      "Core Hysteresis: トランスフォーマーコアのモデルの量です。低域のサチュレーションとヒステリシス特有のキャラクターを加えます。x3 ボタンでレンジを拡張します。右クリック／Ctrl+クリックでこのノブをバイパスできます。" },
    { "analogExpansion",
      "Reproduces the measured unit-to-unit variation between the left and right hardware channels. 0% = L/R matched. 100% = maximum measured L/R spread. When M/S is selected: 0% = M/S matched, 100% = maximum M/S spread. Right-click / Ctrl+click to bypass this knob's effect on the modeling stage. Not available on mono tracks. Engaging Analog Expansion can increase CPU usage. {warn}Because it also reproduces the L/R phase differences, low-frequency phase differences can create an unintended low-end stereo image. Use LECF or a low-end mono-maker plugin as needed.{/warn}",
      "左右ハードウェアチャンネル間の実測個体差を再現します。0% = L/R マッチ。100% = 実測 L/R 差の最大値を適用。M/S を選択している場合は 0% = M/S マッチ。100% = M/S 差の最大値を適用。右クリック／Ctrl+クリックでこのノブのモデリング段への効果をバイパスできます。モノラル処理時は有効にできません。Analog Expansion を使用すると CPU 使用率が上昇する場合があります。{warn}左右の位相差までも再現するため、低域の位相差が意図しない低域のステレオイメージを生成する可能性があります。必要に応じて LECF や低域のモノラルメイクプラグインを使用してください。{/warn}" },
    { "autoInput",
      "Auto Input: measures the incoming level for three seconds while audio plays and sets the input trim to the nominal level the modeling is calibrated for. The output is then matched automatically.",
      "Auto Input: 再生中の入力レベルを 3 秒間測定し、モデリングの基準レベルに合うよう入力トリムを設定します。その後、出力も自動的にマッチングします。" },
    { "autoOutput",
      "Auto Output: measures the loudness before and after the plugin for three seconds while audio plays and sets the output trim so the processed signal matches the input level.",
      "Auto Output: 再生中にプラグイン前後のラウドネスを 3 秒間測定し、処理後の信号が入力レベルと揃うよう出力トリムを設定します。" },

    // Bottom bar
    { "home",
      "Opens the product page in your web browser.",
      "製品ページをウェブブラウザで開きます。" },
    { "lecf",
      "Low End Clean Filter: tames low-end harmonic mud. {warn}Especially at high Drive settings, the analog modeling produces strong low-frequency distortion just like the real hardware. If the low-frequency distortion feels too strong, increase this value until the low-end harmonic character is no longer bothersome.{/warn}",
      "Low End Clean Filter: 低域の歪みの濁りを抑えます。{warn}特に Drive の設定が強い場合、実際のアナログのように低域が強く歪みます。低域の強い歪みを低減させたい場合、低域由来の歪み作用が強く感じられなくなるまでこの値を増やして下さい。{/warn}" },
    { "fftToggle",
      "FFT: shows the spectrum of the signal before and after the EQ behind the EQ curve.",
      "FFT: EQ カーブの背後に EQ 前後の信号のスペクトラムを表示します。" },
    { "fftSize",
      "FFT size: 2048, 4096 or 8192 samples. Larger sizes resolve low frequencies better but react more slowly. Click to step up, right-click / Ctrl+click to step down.",
      "FFT サイズ: 2048 / 4096 / 8192 サンプル。大きいほど低域の分解能が上がりますが、反応は遅くなります。クリックで上げ、右クリック／Ctrl+クリックで下げます。" },
    { "octCorr",
      "Slope: tilts the spectrum display by 0, +3 or +4.5 dB per octave so that typical music looks flatter. Affects only the display. Right-click / Ctrl+click steps back.",
      "スロープ: 一般的な音楽が平坦に見えるよう、スペクトラム表示を 1 オクターブあたり 0 / +3 / +4.5 dB 傾けます。表示のみに影響します。右クリック／Ctrl+クリックで戻ります。" },
    { "cpuMeter",
      "CPU: the share of the available processing time this instance uses.",
      "CPU: このインスタンスが使用している処理時間の割合です。" },
    { "grMeter",
      "GR: the gain reduction the clipper currently applies.",
      "GR: クリッパーが現在かけているゲインリダクション量です。" },
    { "fftScale",
      "Display scale of the EQ curve and spectrum: 3, 6 or 12 dB per division.",
      "EQ カーブとスペクトラムの表示スケール: 1 目盛りあたり 3 / 6 / 12 dB。" },
};
// clang-format on

} // namespace

// The map lives in a function-local static, so every caller gets a reference to the same object
// for the rest of the program. C++ initializes such a static exactly once, even when several
// threads make the first call together; later calls only return the reference.
const std::unordered_map<juce::String, juce::String>& getHelpTexts()
{
    // An immediately invoked lambda lets table be const while still being filled by a loop; the
    // lambda's result initializes the static and is never modified afterwards.
    static const auto table = []
    {
        std::unordered_map<juce::String, juce::String> texts;
        // Reserving room for every row up front avoids rehashing while the rows are inserted. With
        // a duplicate id the map would end up holding fewer entries than were reserved, which is
        // harmless.
        texts.reserve (std::size (helpEntries));

        // Each row becomes one value: the English text decoded from UTF-8, then "\n\n", then the
        // Japanese text decoded the same way. For example, the "undo" row is stored under the key
        // "undo" as "Undo: reverts the last parameter change." followed by a blank line and its
        // Japanese text.
        for (const auto& entry : helpEntries)
            texts[entry.id] = juce::String::fromUTF8 (entry.english) + "\n\n" + juce::String::fromUTF8 (entry.japanese);

        // The filled local map initializes table, the function-local static declared above.
        return texts;
    }();

    // No fallback text is produced here: an id that is not in helpEntries is simply absent from
    // the map, and callers have to check for that themselves.
    return table;
}

} // namespace tarrow
