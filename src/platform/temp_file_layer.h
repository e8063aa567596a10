#pragma once

// Puts a thin file layer in front of the library's default one, for every
// database opened afterwards: temporary files (the journals a transaction
// keeps in memory until they outgrow it, temporary tables, sorting) take
// writes of any length; everything else is the default layer's own. Called
// by ConfigureSqlLibrary; further calls do nothing.
void InstallTempFileLayer();
