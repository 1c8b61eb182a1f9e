// The Shocks page's handlers on the main window's controls: choosing the
// variable, its elements, the shock type and value, and adding the shock.
#pragma once

namespace kx {

class TMainForm;

// Connects the page's controls and sets the closure and shock-page hooks.
void BindShocksPage(TMainForm& form);

void FillExoCombo(TMainForm& form);
void ShockPageInit(TMainForm& form);
void ExoVarComboBoxChange(TMainForm& form);
void SetShockLineLabel(TMainForm& form);
void AddShockButtonClick(TMainForm& form);

}  // namespace kx
