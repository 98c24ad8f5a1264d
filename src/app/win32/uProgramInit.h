#pragma once
// What the program sets up before any window exists.
void InitializeProgram();
