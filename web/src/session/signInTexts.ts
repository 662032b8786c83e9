// The sign-in page keeps its own dictionary: it shows before any account language is known.
const pt = {
  title: 'Seu espaço, por e-mail.',
  intro: 'Entre ou crie sua conta no primeiro acesso.',
  email: 'E-mail',
  continue: 'Continuar',
  busy: 'Aguarde…',
  codeTitle: 'Confirme o código',
  codeIntro: 'Entrando como',
  code: 'Código de acesso',
  enter: 'Entrar',
  local: 'Teste local',
  localHelp: 'O código aparece aqui para testar. Nenhum e-mail será enviado.',
  localCode: 'Seu código de teste',
  expiry: 'Válido por 10 minutos, uma única vez.',
  change: 'Usar outro e-mail',
  resend: 'Gerar novo código',
  accessHelp: 'Use seu e-mail autorizado para entrar.',
  access: 'Entrar com Cloudflare Access',
  unavailable: 'Não foi possível entrar. Tente novamente.',
  expired: 'Código expirado. Gere um novo código.',
  sent: 'Enviamos um código para seu e-mail. Confira também a caixa de spam.',
  emailHelp: 'Enviaremos um código para confirmar seu e-mail. Você não precisa criar uma senha.',
  deliveryFailed: 'Não foi possível enviar o e-mail. Aguarde um minuto e tente novamente.',
  invalidEmail: 'Informe um e-mail válido.',
  invalidCode: 'Código incorreto ou expirado. Solicite outro código se necessário.',
  tooMany: 'Aguarde alguns minutos antes de solicitar outro código.',
  denied: 'Conta indisponível.',
  conflict: 'Não foi possível concluir este acesso. Gere um novo código.',
};

export type SignInTextKey = keyof typeof pt;

const en: Record<SignInTextKey, string> = {
  title: 'Your space, by email.',
  intro: 'Sign in or create your account on your first visit.',
  email: 'Email',
  continue: 'Continue',
  busy: 'Please wait…',
  codeTitle: 'Confirm your code',
  codeIntro: 'Signing in as',
  code: 'Access code',
  enter: 'Sign in',
  local: 'Local test',
  localHelp: 'Your code appears here for testing. No email will be sent.',
  localCode: 'Your test code',
  expiry: 'Valid for 10 minutes, once only.',
  change: 'Use another email',
  resend: 'Get a new code',
  accessHelp: 'Sign in with your approved email address.',
  access: 'Sign in with Cloudflare Access',
  unavailable: 'Could not sign in. Please try again.',
  expired: 'Your code has expired. Get a new code.',
  sent: 'We sent a code to your email. Check your spam folder too.',
  emailHelp: "We'll email you a code to confirm your address. You don't need a password.",
  deliveryFailed: 'Could not send the email. Wait a minute and try again.',
  invalidEmail: 'Enter a valid email address.',
  invalidCode: 'Incorrect or expired code. Get a new code if needed.',
  tooMany: 'Wait a few minutes before requesting another code.',
  denied: 'This account is unavailable.',
  conflict: 'Could not complete this sign-in. Get a new code.',
};

export function signInTexts(locale: string): Record<SignInTextKey, string> {
  return locale === 'pt-BR' ? pt : en;
}

export function signInErrorKey(status: number | null, hasChallenge: boolean): SignInTextKey {
  switch (status) {
    case 400:
      return hasChallenge ? 'invalidCode' : 'invalidEmail';
    case 401:
      return 'invalidCode';
    case 403:
      return 'denied';
    case 409:
      return 'conflict';
    case 429:
      return 'tooMany';
    case 503:
      return hasChallenge ? 'unavailable' : 'deliveryFailed';
    default:
      return 'unavailable';
  }
}
