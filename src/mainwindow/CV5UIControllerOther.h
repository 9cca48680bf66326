#pragma once

#include "mainwindow/CV5UIController.h"

// The controller of disc kinds without a view of their own.
class CV5UIControllerOther : public CV5UIController {
public:
    explicit CV5UIControllerOther(CV5Document& document) : CV5UIController(document, true, {}) {}
};
