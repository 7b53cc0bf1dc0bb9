// Command identifiers of the main window (menus, project form, Advanced
// settings dialog). 6015 and 6016 are not assigned.
#pragma once

enum {
    ID_NEW_PROJECT = 6001,
    ID_OPEN_PROJECT = 6002,
    ID_CLOSE_PROJECT = 6003,
    ID_SAVE = 6004,
    ID_SAVE_AS = 6005,
    ID_EXIT = 6006,
    ID_HELP_CONTENTS = 6007,
    ID_COMPUTE_MAP = 6008,
    ID_VIEW_BANDWIDTH = 6009,
    ID_VIEW_SYSTEMIC = 6010,
    ID_ABOUT = 6011,
    ID_PROJECT_NAME = 6012,
    ID_INPUT_FILE = 6013,
    ID_NB_PERMUTATIONS = 6014,
    ID_NB_LINES = 6017,
    ID_NB_COLUMNS = 6018,
    ID_CONFIDENCE_LEVEL = 6019,
    ID_BROWSE = 6020,
    ID_ADVANCED_SETTINGS = 6021,
    ID_RESET_DEFAULTS = 6022,
    ID_START_COMPUTE = 6023,
    ID_RESET_ADVANCED = 6024,
    ID_IMPORT_GENOTYPES = 6025
};
