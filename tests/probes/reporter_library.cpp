// The library the reporter stand-in needs and does not find.
int ReporterLibraryAnswer()
{
    return 0;
}
