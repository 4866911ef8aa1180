// Implemented with the logger and the registry recorder.
