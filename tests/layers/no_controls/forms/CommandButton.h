// Stands in for the control of the same name while the walk's layer is built by the test that keeps it
// free of controls.
#error "search/ includes a control: forms/CommandButton.h"
