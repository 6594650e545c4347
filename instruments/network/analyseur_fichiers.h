// "Anritsu MS4623B" network analyser: the files its disk exchanges with the computer. A trace
// file the analyser saves comes back over the bus into the current directory ("SAVE" of
// `execute`); the calibration file of the settings goes onto the analyser's disk and is recalled
// there (at each `init`). Written with the plugin's bus exchanges (Analyseur_reseau.h).
#pragma once

// ---- trace files -------------------------------------------------------------------------------

// Copies the analyser's trace file `nom` (at most 29 characters, no double quote) to the file
// `nom` of the current directory: "SAVE", "DISKRD" and its block, then "DEL" once the copy is
// whole, each written bare. The payload goes through a file "<nom>.part" renamed at the end, read
// in pieces of at most kAnritsuMorceauFichier bytes (a file up to that size comes with its end
// byte in one read). False when the local file cannot be written (nothing is sent), the block is
// malformed, short or late (the partial copy is removed, the analyser's file kept), or the
// name is not acceptable.
constexpr long kAnritsuMorceauFichier = 1L << 20;
bool anritsu_save_to_file(int ud, const char *nom);

// ---- calibration upload ------------------------------------------------------------------------

// Copies the calibration file `chemin` (at most 999999 bytes) onto the analyser's disk as
// C:\A.CAL, recalls it and hands the analyser back to local control. 0, or -1 (with the pop-up
// "Fichier de calibration", nothing sent) when the file cannot be found, is too large or cannot
// be read whole.
int anritsu_upload_calibration(int ud, const char *chemin);
