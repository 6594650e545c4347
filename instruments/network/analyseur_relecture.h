// "Anritsu MS4623B" network analyser: the read-back of its state into the configuration panel
// ("Recup"). What the replies say is read in analyseur_commandes.h; here are the queries that
// bring them and the controls they fill.
#pragma once

// Opens the analyser at primary address `adresse` (board 0), reads its gate mode, range, gate
// limits, display format, domain and S-parameter into the controls of the configuration panel
// `panel`, and takes it offline again. A reply that holds no value, or a code the panel has no
// item for, leaves its control as it was; a frequency domain with time gate that the panel shows
// sets the gate on without asking its mode a second time. False when nothing listens there or a
// query got no reply. The caller takes the device lock of that address (anritsu_nom_verrou)
// around it, so that the queries never fall inside a measurement cycle of the same analyser.
bool anritsu_relire(int adresse, int panel);
