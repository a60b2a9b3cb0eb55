// The human-verification widget of the account sign-in forms comes from an outside service, which
// the workspace's content policy does not admit. This script takes its place and reports that.
window.CV_VERIFICATION_WIDGET = { available: false, reason: "The verification widget is not offered in this build." };
