; One of three logos on the BBS's logo screen, picked anew every run.
-C:\RA\TXTFILES\LOGO.ASC
C:\RA\TXTFILES\LOGO1.ASC
C:\RA\TXTFILES\LOGO2.ASC
C:\RA\TXTFILES\LOGO3.ASC
